// The Print Screen key's pictures: the next free name, never a file replaced, the colours of
// the palette, and what the window is told.
#include "platform/print_screen.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;
using lpda::testing::TempDir;

/// A palette unlike the VGA one, so that a picture in the wrong colours shows.
constexpr std::array<std::uint32_t, 16> palette = {
    0x102030, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Pixels run row by row from the top without padding, so pixel (x, y) is at `y * width + x`.
struct Decoded {
    int width = 0;
    int height = 0;
    bool paletted = false;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB per pixel
};

// Uses libpng's simplified reader in its two steps: the first reads the header, the second
// converts the pixels to the format asked for. A file that cannot be opened is recorded as a test
// failure and gives an empty result, so callers assert the size before they index `rgb`.
Decoded readPng(const fs::path& file) {
    Decoded decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << file << ": " << image.message;
        return decoded;
    }
    // Has to be taken here: until the next line overwrites it, `format` describes the file,
    // afterwards the layout wanted in memory.
    decoded.paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGB;
    // The size follows from `format`, so it is computed after that is set: 40 x 3 pixels of RGB
    // need 360 bytes. The row stride of 0 below asks for rows packed without gaps, which the loop
    // relies on.
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr), 0) << image.message;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    // Three bytes make one pixel: 0x10, 0x20, 0x30 become 0x102030.
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        decoded.rgb.push_back(static_cast<std::uint32_t>(bytes[i]) << 16 |
                              static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
    }
    return decoded;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so comparing
// with "" does not prove that the file exists.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the next step looks at it.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A set, because a directory is listed in no particular order. Links are listed under their own
// names, and subfolders are not entered.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// Every colour number in stripes, and one pixel beyond the palette (taken modulo 16).
std::vector<std::uint8_t> stripes(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(x % 16);
        }
    }
    // In a picture 40 wide the last pixel would be 39 % 16 = 7. It becomes 0x1F = 31, which must
    // come out as colour 31 % 16 = 15. There must be at least one pixel.
    pixels.back() = 0x1F;
    return pixels;
}

TEST(PrintScreenName, FourDigitsAndTheExtensionInCapitals) {
    const struct {
        int number;
        const char* name;
    } cases[] = {{1, "LPDA0001.PNG"}, {42, "LPDA0042.PNG"}, {9999, "LPDA9999.PNG"}};
    for (const auto& c : cases) {
        EXPECT_EQ(printScreenFileName(c.number), c.name) << c.number;
    }
}

TEST(PrintScreenName, NextFreeIsTheFirstNameNothingHolds) {
    TempDir folder(false);
    EXPECT_EQ(nextFreePrintScreenNumber(folder.path()), 1);
    writeFile(folder.path() / "LPDA0001.PNG", "x");
    writeFile(folder.path() / "LPDA0003.PNG", "x");
    // The gap at 2 is taken, not the number after the highest one in use.
    EXPECT_EQ(nextFreePrintScreenNumber(folder.path()), 2);
    // A link that leads nowhere still holds its name; so does a folder.
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "LPDA0002.PNG");
    fs::create_directory(folder.path() / "LPDA0004.PNG");
    // 1 to 4 are now held by a file, a dangling link, a file and a folder.
    EXPECT_EQ(nextFreePrintScreenNumber(folder.path()), 5);
}

TEST(PrintScreenWrite, PictureInThePalettesColoursUnderTheNextFreeName) {
    TempDir folder(false);
    const std::vector<std::uint8_t> pixels = stripes(40, 3);
    const PrintScreenOutcome first = writePrintScreen({pixels, 40, 3}, palette, folder.path());
    ASSERT_TRUE(first.written()) << first.message;
    EXPECT_EQ(first.fileName, "LPDA0001.PNG");
    EXPECT_EQ(first.message, "LPDA0001.PNG written");

    const Decoded picture = readPng(folder.path() / "LPDA0001.PNG");
    EXPECT_TRUE(picture.paletted);
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The mask mirrors the modulo 16 expected of the writer: the last pixel, number 119, holds
        // 0x1F and must show `palette[15]`, 0xFFFFFF. The size checks above guarantee that `rgb`
        // has these 120 entries.
        ASSERT_EQ(picture.rgb[i], palette[pixels[i] & 0x0F]) << "pixel " << i;
    }

    const PrintScreenOutcome second = writePrintScreen({pixels, 40, 3}, palette, folder.path());
    EXPECT_EQ(second.fileName, "LPDA0002.PNG");
    // Nothing else stays behind: no temporary file.
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"LPDA0001.PNG", "LPDA0002.PNG"}));
}

TEST(PrintScreenWrite, ExistingFilesAndLinksAreNeverReplacedNorFollowed) {
    TempDir folder(false);
    TempDir elsewhere(false);
    writeFile(folder.path() / "LPDA0001.PNG", "mine");
    writeFile(elsewhere.path() / "target", "keep");
    fs::create_symlink(elsewhere.path() / "target", folder.path() / "LPDA0002.PNG");
    // Creating a file through this link would make `absent` in the other folder, which is why that
    // folder is checked as well as the names here.
    fs::create_symlink(elsewhere.path() / "absent", folder.path() / "LPDA0003.PNG");

    const std::vector<std::uint8_t> pixels(16, 1);
    const PrintScreenOutcome outcome = writePrintScreen({pixels, 4, 4}, palette, folder.path());
    EXPECT_EQ(outcome.fileName, "LPDA0004.PNG") << outcome.message;
    EXPECT_EQ(fileBytes(folder.path() / "LPDA0001.PNG"), "mine");
    EXPECT_EQ(fileBytes(elsewhere.path() / "target"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "absent"));
    EXPECT_EQ(fileNames(elsewhere.path()), std::set<std::string>{"target"});
}

TEST(PrintScreenWrite, FailuresSayWhyAndLeaveNothing) {
    TempDir folder(false);
    const std::vector<std::uint8_t> pixels(16, 1);

    // As root no permission stops a write: a folder that is not there does.
    const PrintScreenOutcome missing =
        writePrintScreen({pixels, 4, 4}, palette, folder.path() / "gone");
    EXPECT_FALSE(missing.written());
    EXPECT_EQ(missing.message, "cannot write LPDA0001.PNG: No such file or directory");

    // A regular file in the folder's place gives a different system error from a missing folder,
    // so the message must carry the actual cause.
    writeFile(folder.path() / "file", "not a folder");
    const PrintScreenOutcome notAFolder =
        writePrintScreen({pixels, 4, 4}, palette, folder.path() / "file");
    EXPECT_EQ(notAFolder.message, "cannot write LPDA0001.PNG: Not a directory");
    // Removed so that the count at the end covers the pictures' names alone; a leftover under any
    // other name would push it above 9999.
    fs::remove(folder.path() / "file");

    // 16 pixels are handed over for a picture of 4 x 5 = 20.
    const PrintScreenOutcome torn = writePrintScreen({pixels, 4, 5}, palette, folder.path());
    EXPECT_FALSE(torn.written()) << "a picture with fewer pixels than its size";

    // Takes every number with an empty file, so that the next attempt has no name left.
    for (int number = 1; number <= 9999; ++number) {
        std::ofstream(folder.path() / printScreenFileName(number));
    }
    const PrintScreenOutcome full = writePrintScreen({pixels, 4, 4}, palette, folder.path());
    EXPECT_FALSE(full.written());
    EXPECT_EQ(full.message, "no picture written: LPDA0001.PNG to LPDA9999.PNG all exist");
    EXPECT_EQ(fileNames(folder.path()).size(), 9999u);
    // Still empty as the loop made it: running out of names must not fall back to overwriting the
    // first.
    EXPECT_EQ(fileBytes(folder.path() / "LPDA0001.PNG"), "");
}

TEST(PrintScreenKeyTest, SmallerPictureStandsCentredOnBlack) {
    TempDir folder(false);
    // The text screen, 640 x 400, in the middle of the 640 x 480 the window shows; colour 0
    // is not black here, the bars are.
    const std::vector<std::uint8_t> text(640 * 400, 0);
    // The size given here is that of the finished picture, 640 x 480; the picture handed to
    // `press` may be smaller.
    PrintScreenKey key("lpdacalc", 640, 480, folder.path());
    EXPECT_EQ(key.press({text, 640, 400}, palette, 1000), "lpdacalc: LPDA0001.PNG written");

    const Decoded picture = readPng(folder.path() / "LPDA0001.PNG");
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    // The bars are (480 - 400) / 2 = 40 rows each: 0 to 39 above, 440 to 479 below, with the text
    // in 40 to 439. The rows checked are the first and last of each part, so a shift by a single
    // row shows.
    const struct {
        int y;
        std::uint32_t rgb;
    } rows[] = {{0, 0x000000},     {39, 0x000000},  {40, palette[0]},
                {439, palette[0]}, {440, 0x000000}, {479, 0x000000}};
    for (const auto& row : rows) {
        // Column 320 is in the middle; row 40 is looked up at 40 * 640 + 320 = 25920.
        EXPECT_EQ(picture.rgb[static_cast<std::size_t>(row.y) * 640 + 320], row.rgb)
            << "row " << row.y;
    }
}

TEST(PrintScreenKeyTest, TitleSaysWhatHappenedForAFewSecondsThenComesBack) {
    TempDir folder(false);
    // The folder does not exist, so the press fails: a failure is announced in the title and taken
    // back just as a success is.
    PrintScreenKey key("kurvbild", 4, 4, folder.path() / "gone");
    const std::vector<std::uint8_t> pixels(16, 1);
    // With no notice showing there is no time to wait for, which is an empty result and not 0.
    EXPECT_FALSE(key.msUntilRestore(0));

    EXPECT_EQ(key.press({pixels, 4, 4}, palette, 1000),
              "kurvbild: cannot write LPDA0001.PNG: No such file or directory");
    EXPECT_EQ(key.msUntilRestore(1000), PrintScreenKey::noticeMs);
    EXPECT_FALSE(key.titleToRestore(1000 + PrintScreenKey::noticeMs - 1));
    // Due at exactly `noticeMs` after the press, not a millisecond earlier. Handing out the title
    // also ends the notice, so the order of these calls matters: the two checks after it find
    // nothing pending.
    EXPECT_EQ(key.titleToRestore(1000 + PrintScreenKey::noticeMs), "kurvbild");
    EXPECT_FALSE(key.titleToRestore(1000 + PrintScreenKey::noticeMs + 1)) << "given once";
    EXPECT_FALSE(key.msUntilRestore(1000 + PrintScreenKey::noticeMs));
}

// The program's own notice (a failure the form hides) takes the title the same way, for as
// long as the program asks, and writes nothing.
TEST(PrintScreenKeyTest, AProgramsNoticeTakesTheTitleForItsTime) {
    TempDir folder(false);
    PrintScreenKey key("lpdacalc", 4, 4, folder.path());
    ::testing::internal::CaptureStderr();
    // The last argument is a duration, not a point in time: shown at 1000 for 15000 ms, the notice
    // ends at 16000, so 15999 is still too early.
    EXPECT_EQ(key.notice("error 70 at 40 (storing the data set)", 1000, 15000),
              "lpdacalc: error 70 at 40 (storing the data set)");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the program says it there";
    EXPECT_EQ(key.msUntilRestore(1000), 15000u);
    EXPECT_FALSE(key.titleToRestore(15999));
    EXPECT_EQ(key.titleToRestore(16000), "lpdacalc");
    // No picture may come from a notice, although the key was given a folder it could write to.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace lpda
