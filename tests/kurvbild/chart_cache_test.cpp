// The chart kept between the viewer's starts: where it lives, what it is kept under, and that
// only a sound file of the right key and size is ever shown again.
#include "kurvbild/chart_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kurvbild::testing {
namespace {

namespace fs = std::filesystem;

// The refused keys further down differ from this one by a single character: a changed letter in
// the font's name, a changed digit, one character added at the end or the last one left out.
constexpr std::string_view kKey = "program 0123abcd\nfont /fonts/a.ttf\nfile 1 2 3 4.5\n";

// A picture whose every row and column differs, 669 wide so that rows end inside a byte.
ChartPicture patterned(int width = 669, int height = 497) {
    // 669 pixels are 83 full bytes and 5 bits, so a row takes 84 bytes with 3 bits to spare. The
    // last column is set in every row, which shows whether the final pixel survives beside those
    // spare bits.
    ChartPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((x * 7 + y * 13) % 11 < 4 || x == width - 1) {
                picture.set(x, y);
            }
        }
    }
    return picture;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so a shorter version leaves no tail of the longer one before it. The stream is
// a temporary that closes at the end of the statement; the bytes are written out before the caller
// reads the file.
void writeBytes(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Sets an environment variable for the test's length, or removes it (nullptr).
class ScopedVariable {
  public:
    // The old value is copied at once, because the pointer from getenv may no longer be valid
    // after setenv. The name is kept as a pointer and has to outlive the object, as a string
    // literal does.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // An empty old_ means the variable did not exist. It is then removed, not set to an empty
    // text, since the two are different states.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after something else had set it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KeptChart, ReadsBackTheSamePicture) {
    lpda::testing::TempDir folder;
    // Three ways a row can end: inside a byte (669), exactly at the end of one (8), and after a
    // single bit (1). The same path is used each time, so the second and third writes also replace
    // an existing chart.
    for (const ChartPicture& picture : {patterned(), patterned(8, 3), patterned(1, 1)}) {
        const fs::path file = folder.path() / "chart";
        // An empty text means success; otherwise the result tells what went wrong, and the failure
        // message shows it.
        ASSERT_EQ(writeChartCache(file, kKey, picture), "");
        const std::optional<ChartPicture> kept =
            readChartCache(file, kKey, picture.width, picture.height);
        ASSERT_TRUE(kept) << picture.width << " x " << picture.height;
        EXPECT_EQ(kept->bits, picture.bits) << picture.width << " x " << picture.height;
    }
}

// One sound file is written once and then asked for in ways that do not match it. Each case
// departs in the key or in the size, so a refusal points to that one comparison.
TEST(KeptChart, IsShownOnlyUnderItsKeyAndSize) {
    lpda::testing::TempDir folder;
    const fs::path file = folder.path() / "chart";
    ASSERT_EQ(writeChartCache(file, kKey, patterned()), "");
    struct Case {
        const char* what;
        std::string key;
        int width;
        int height;
    };
    // The longer and the shorter key catch a comparison that stops at the end of either text. The
    // last case asks for a picture of 0 by 0 pixels, which must be refused as well.
    const Case cases[] = {
        {"another font file", "program 0123abcd\nfont /fonts/b.ttf\nfile 1 2 3 4.5\n", 669, 497},
        {"another program", "program 0123abce\nfont /fonts/a.ttf\nfile 1 2 3 4.5\n", 669, 497},
        {"a key that starts the same", std::string(kKey) + "x", 669, 497},
        {"a shorter key", std::string(kKey.substr(0, kKey.size() - 1)), 669, 497},
        {"no key", "", 669, 497},
        {"another width", std::string(kKey), 668, 497},
        {"another height", std::string(kKey), 669, 498},
        {"no picture at all", std::string(kKey), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readChartCache(file, c.key, c.width, c.height)) << c.what;
    }
}

TEST(KeptChart, DamagedFilesAreNotShown) {
    lpda::testing::TempDir folder;
    const fs::path file = folder.path() / "chart";
    ASSERT_EQ(writeChartCache(file, kKey, patterned()), "");
    const std::vector<char> sound = bytesOf(file);
    // Ensures there is enough to damage: the cut at 30 bytes and the change in the middle need a
    // file far longer than its header.
    ASSERT_GT(sound.size(), 1000u);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    // The last four start as full copies and are damaged below by their index in this list, so the
    // order here and those indices belong together. The cut at 30 falls three bytes into the key,
    // behind 23 bytes of magic and 4 of key length.
    std::vector<Case> cases = {
        {"empty", {}},
        {"cut short by one byte", {sound.begin(), sound.end() - 1}},
        {"cut in the key", {sound.begin(), sound.begin() + 30}},
        {"one byte too many", sound},
        {"a pixel changed", sound},
        {"the magic changed", sound},
        {"another width", sound},
    };
    cases[3].bytes.push_back('\0');
    // Ahead of the pixels are 23 + 4 + 50 + 8 = 85 bytes, and the pixels take 84 * 497 = 41748, so
    // the middle of the file lies among the pixels.
    cases[4].bytes[sound.size() / 2] ^= 0x10;
    cases[5].bytes[0] = 'K';
    // The width's lowest byte, behind the magic, the key's length and the key.
    cases[6].bytes[23 + 4 + kKey.size()] ^= 0x01;
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        EXPECT_FALSE(readChartCache(file, kKey, 669, 497)) << c.what;
    }

    // A bit set past a row's end (669 = 83 * 8 + 5), under a checksum that fits: no writer's.
    std::vector<unsigned char> padded = encodeChartCache(kKey, patterned());
    // Skips the header with its 8 bytes of width and height, then 83 full bytes, to the last byte
    // of the first row. Its upper 5 bits are pixels 664 to 668; bit 0x01 is one of the 3 beyond
    // the row's end.
    padded[23 + 4 + kKey.size() + 8 + 83] |= 0x01;
    // Taken over everything but the last four bytes, where the checksum itself is stored. With a
    // matching checksum the stray bit is the sole reason left to refuse the data.
    const uLong crc = crc32(0L, padded.data(), static_cast<uInt>(padded.size() - 4));
    for (int i = 0; i < 4; ++i) {
        padded[padded.size() - 4 + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(crc >> (8 * i));
    }
    EXPECT_FALSE(decodeChartCache(padded, kKey, 669, 497)) << "a bit past a row's end";

    fs::remove(file);
    EXPECT_FALSE(readChartCache(file, kKey, 669, 497)) << "no file";
    // The file had to be removed first, as a folder cannot be created under a name already in use.
    // The same holds for the pipe after the folder.
    fs::create_directory(file);
    EXPECT_FALSE(readChartCache(file, kKey, 669, 497)) << "a folder in its place";
    fs::remove(file);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(readChartCache(file, kKey, 669, 497)) << "a pipe in its place";
}

TEST(KeptChart, WritingMakesItsFoldersForTheUserAloneAndReplacesWhole) {
    lpda::testing::TempDir folder;
    const fs::path file = folder.path() / "cache" / "lpdacalc" / "kurvbild-chart";
    ASSERT_EQ(writeChartCache(file, kKey, patterned(16, 2)), "");
    for (const fs::path& made : {file.parent_path(), file.parent_path().parent_path()}) {
        // The word struct is needed because a function named stat exists as well and would hide
        // the type.
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0) << made;
        // The mask drops the bits for the kind of file and keeps the permissions: 0700 gives the
        // owner everything and others nothing.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
    }
    // Replaces the 16 by 2 picture with a much larger one, so the read below succeeds only if the
    // new content is there in full.
    ASSERT_EQ(writeChartCache(file, kKey, patterned()), "");
    EXPECT_TRUE(readChartCache(file, kKey, 669, 497));
    // Nothing but the kept chart is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST(KeptChart, WritingWhereNoFolderCanBeSaysWhyAndLeavesNothing) {
    lpda::testing::TempDir folder;
    // A regular file under the name of the first folder needed, so neither that folder nor the one
    // below it can be created.
    std::ofstream(folder.path() / "cache") << "a file, not a folder";
    const std::string problem =
        writeChartCache(folder.path() / "cache" / "lpdacalc" / "kurvbild-chart", kKey, patterned());
    EXPECT_NE(problem.find("cannot create"), std::string::npos) << problem;

    // Here the parent folder exists, but the chart's own name is taken by a folder. The failure
    // therefore comes at a later step and gives the other message.
    fs::create_directory(folder.path() / "chart");
    const std::string refused = writeChartCache(folder.path() / "chart", kKey, patterned());
    EXPECT_NE(refused.find("cannot write"), std::string::npos) << refused;
    EXPECT_TRUE(fs::is_empty(folder.path() / "chart"));
    // The two entries are the file "cache" and the folder "chart", both made by this test.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
        << "a temporary file was left behind";
}

TEST(KeptChart, LivesInTheUsersCacheFolder) {
    struct Case {
        const char* xdgCacheHome;
        const char* home;
        // Empty where neither variable gives an absolute path, which means that there is no place
        // to keep a chart.
        std::optional<fs::path> file;
    };
    const Case cases[] = {
        {"/var/cache/u", "/home/u", fs::path("/var/cache/u/lpdacalc/kurvbild-chart")},
        {nullptr, "/home/u", fs::path("/home/u/.cache/lpdacalc/kurvbild-chart")},
        {"", "/home/u", fs::path("/home/u/.cache/lpdacalc/kurvbild-chart")},
        // Relative names are no folder of the user's (the XDG rules ignore them).
        {"cache", "/home/u", fs::path("/home/u/.cache/lpdacalc/kurvbild-chart")},
        {"cache", "home", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both variables get their old values back at the end of each round, so no case sees the
        // settings of the one before.
        const ScopedVariable xdg("XDG_CACHE_HOME", c.xdgCacheHome);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(chartCacheFile(), c.file) << (c.xdgCacheHome ? c.xdgCacheHome : "(unset)") << ", "
                                            << (c.home ? c.home : "(unset)");
    }
}

TEST(KeptChart, KeyFollowsTheFontFileAndTheProgram) {
    lpda::testing::TempDir folder;
    const fs::path font = folder.path() / "font.ttf";
    std::ofstream(font) << "glyphs";
    const std::optional<std::string> key = chartCacheKey("abc", font);
    ASSERT_TRUE(key);
    EXPECT_EQ(chartCacheKey("abc", font), key) << "the same file, the same key";
    EXPECT_NE(chartCacheKey("abd", font), key) << "another program";

    // The same name, another file: replaced by a package update, or changed in place.
    std::ofstream(font, std::ios::app) << " and more";
    EXPECT_NE(chartCacheKey("abc", font), key) << "changed";
    // Taken after the appending, so that the next comparison differs in the modification time
    // alone; name, size and content stay as they are.
    const std::optional<std::string> changed = chartCacheKey("abc", font);
    fs::last_write_time(font, fs::last_write_time(font) - std::chrono::hours(1));
    EXPECT_NE(chartCacheKey("abc", font), changed) << "another modification time";

    // A font file that does not exist gives no key at all, not a key made from its name.
    EXPECT_FALSE(chartCacheKey("abc", folder.path() / "missing.ttf"));
}

TEST(KeptChart, ProgramsCarryABuildIdentity) {
    // Without it the viewer would draw the chart at every start.
    const std::optional<std::string> id = programBuildId();
    ASSERT_TRUE(id);
    // 16 hexadecimal digits are 8 bytes. The next check allows lower-case digits only, so
    // upper-case letters, blanks or line ends would fail.
    EXPECT_GE(id->size(), 16u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
}

}  // namespace
}  // namespace kurvbild::testing
