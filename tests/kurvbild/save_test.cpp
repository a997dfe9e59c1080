// Writing the chart as a PNG file: in the program (kurvbild --save) and through writePng.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kurvbild/png_file.h"
#include "tests/faults/small_disk.h"
#include "tests/kurvbild/chart_fixture.h"
#include "tests/kurvbild/program_runner.h"
#include "tests/support/temp_dir.h"

namespace kurvbild::testing {
namespace {

// Checks that the chart saved as PNG matches the one drawn in memory, and that a failed save
// leaves what was there untouched. The tests run the built program as a child process, or call
// writePng directly, then read the file back with readPng and compare it pixel by pixel with the
// fixture's chart(). Names such as chart.png carry no folder, so the tests count on TempDir making
// its folder the working directory, which the child inherits. Counting the folder's entries
// afterwards shows up leftover temporary files, so a test that adds a file must raise that number.
const std::string kKurvbild = std::string(LPDA_BIN_DIR) + "/kurvbild";

// A PNG file read back as a picture: set where it is light.
std::optional<ChartPicture> readPng(const std::filesystem::path& file) {
    png_image image{};
    // libpng's simplified reader refuses an image without its version, and wants the other fields
    // zeroed, as the braces do.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return std::nullopt;
    }
    // Set after the header is read, because that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which derives the buffer from it: one grey byte a pixel, so 669 x 497 takes
    // 332493 bytes.
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    // Row stride 0 means rows packed without padding, which the index y * width + x below relies
    // on. libpng frees its read state here on success and on failure, so neither return needs a
    // png_image_free.
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    ChartPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Splits the grey range in half: 127 stays clear, 128 is set. What gets compared is
            // therefore set against clear, not exact grey values.
            if (grey[static_cast<std::size_t>(y * picture.width + x)] >= 128) {
                picture.set(x, y);
            }
        }
    }
    return picture;
}

// The sizes must agree before the loops, which index both pictures by the wanted one's bounds. A
// failed ASSERT leaves only this helper, so the calling test carries on with its next check.
// Differences are summed into one number, to avoid a message for every wrong pixel.
void expectSamePicture(const ChartPicture& found, const ChartPicture& wanted) {
    ASSERT_EQ(found.width, wanted.width);
    ASSERT_EQ(found.height, wanted.height);
    int different = 0;
    for (int y = 0; y < wanted.height; ++y) {
        for (int x = 0; x < wanted.width; ++x) {
            different += found.at(x, y) != wanted.at(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(different, 0) << "pixels that differ";
}

using SaveChart = ChartTest;

TEST_F(SaveChart, ProgramWritesTheWholeChartAsPng) {
    lpda::testing::TempDir folder;
    const ProgramResult run = runProgram({kKurvbild, "--save", "chart.png"});
    ASSERT_EQ(run.exitStatus, std::optional<int>(0)) << run.output;
    const std::optional<ChartPicture> saved = readPng(folder.path() / "chart.png");
    ASSERT_TRUE(saved.has_value()) << "not a PNG file";
    EXPECT_EQ(saved->width, 669);
    EXPECT_EQ(saved->height, 497);
    expectSamePicture(*saved, chart());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "only the picture is left behind";
}

TEST_F(SaveChart, ProgramReplacesAnExistingFile) {
    lpda::testing::TempDir folder;
    // The unnamed stream is destroyed at the end of this statement, so the old content is flushed
    // and closed before the program starts.
    std::ofstream(folder.path() / "chart.png") << "an older picture";
    const ProgramResult run = runProgram({kKurvbild, "--save", "chart.png"});
    ASSERT_EQ(run.exitStatus, std::optional<int>(0)) << run.output;
    const std::optional<ChartPicture> saved = readPng(folder.path() / "chart.png");
    ASSERT_TRUE(saved.has_value());
    expectSamePicture(*saved, chart());
}

TEST_F(SaveChart, LinksInTheWayAreNeverWrittenThrough) {
    lpda::testing::TempDir folder;
    const std::string dataSet = "j\r\n 144 \r\n 146 \r\n .95 \r\n .1 \r\n";
    // The links below hold the bare name INI.DAT, which resolves from the folder they lie in, so
    // writing through one of them would change this file.
    std::ofstream(folder.path() / "INI.DAT") << dataSet;
    // The names a writer might use for its temporary file, linked to the data set.
    std::filesystem::create_symlink("INI.DAT", folder.path() / "chart.png.part");
    std::filesystem::create_symlink("INI.DAT", folder.path() / "chart.png.tmp");
    std::filesystem::create_symlink("INI.DAT", folder.path() / "link.png");
    const ProgramResult run = runProgram({kKurvbild, "--save", "chart.png"});
    ASSERT_EQ(run.exitStatus, std::optional<int>(0)) << run.output;
    // The target itself a link: the link gives way to the picture.
    const ProgramResult overLink = runProgram({kKurvbild, "--save", "link.png"});
    ASSERT_EQ(overLink.exitStatus, std::optional<int>(0)) << overLink.output;

    std::ifstream in(folder.path() / "INI.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), dataSet);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "chart.png.part"));
    EXPECT_FALSE(std::filesystem::is_symlink(folder.path() / "link.png"));
    for (const char* name : {"chart.png", "link.png"}) {
        const std::optional<ChartPicture> saved = readPng(folder.path() / name);
        ASSERT_TRUE(saved.has_value()) << name;
        expectSamePicture(*saved, chart());
    }
    // Five entries: INI.DAT, the .part and .tmp links, link.png and the new chart.png.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 5)
        << "no temporary file is left behind";
}

// A name that is no file is never replaced: not a pipe, a folder, a device node, nor a link
// to a device (the link would give way, but the picture was more likely meant for the
// device).
TEST_F(SaveChart, ANameThatIsNoFileIsRefusedAndLeftAsItWas) {
    namespace fs = std::filesystem;
    // One name that must be refused: make puts it in place, saying is the message after the
    // "kurvbild: " prefix, and stays is the file type it must still have afterwards.
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        const char* saying;
        fs::file_type stays;
    };
    const Case cases[] = {
        {"pipe.png", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         "cannot write pipe.png: it is no file", fs::file_type::fifo},
        {"folder.png", [](const fs::path& p) { return fs::create_directory(p); },
         "cannot write folder.png: it is a folder", fs::file_type::directory},
        // The node of /dev/full, where this process may make one (root).
        {"full.png",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
         "cannot write full.png: it is no file", fs::file_type::character},
        {"link.png",
         [](const fs::path& p) {
             fs::create_symlink("/dev/full", p);
             return true;
         },
         "cannot write link.png: it is a link to something that is no file",
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpda::testing::TempDir folder;
        // Only this case is passed over, for instance mknod without the right to make devices; the
        // others still run.
        if (!c.make(folder.path() / c.name)) {
            std::printf("not tried here: %s (%s)\n", c.name, std::strerror(errno));
            continue;
        }
        const ProgramResult run = runProgram({kKurvbild, "--save", c.name});
        EXPECT_EQ(run.exitStatus, std::optional<int>(1)) << run.output;
        EXPECT_EQ(run.output, std::string("kurvbild: ") + c.saying + "\n");
        // symlink_status looks at the name itself. Following the link would report the character
        // device behind link.png instead of the link.
        EXPECT_EQ(fs::symlink_status(folder.path() / c.name).type(), c.stays);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1)
            << "nothing written beside it";
    }
}

// A full disk: status 1 with the system's reason, the old picture kept whole, nothing left.
TEST_F(SaveChart, AFullDiskKeepsTheOldPictureAndEndsWithStatus1) {
    lpda::testing::TempDir folder;
    std::filesystem::create_directory("disk");
    // Declared after folder, so it is destroyed first, while the folder holding its mount point
    // still exists.
    lpda::testing::SmallDisk disk;
    if (!disk.mount(folder.path() / "disk")) {
        GTEST_SKIP() << "the small disk " << disk.whyNot();
    }
    // The old picture has to be written before fillBlocks uses up the space.
    std::ofstream("disk/chart.png") << "an older picture";
    ASSERT_TRUE(disk.fillBlocks());
    const ProgramResult run = runProgram({kKurvbild, "--save", "disk/chart.png"});
    EXPECT_EQ(run.exitStatus, std::optional<int>(1)) << run.output;
    EXPECT_EQ(run.output, "kurvbild: cannot write disk/chart.png: No space left on device\n");
    EXPECT_EQ(readFile(folder.path() / "disk/chart.png"), "an older picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "disk"), {}), 2)
        << "the picture and the disk's filler alone";
}

// Here saying need only occur somewhere in the output. A non-empty environment also marks a font
// case, which must not mention DejaVu.
struct FailingSave {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<EnvironmentChange> environment;
    int exitStatus;
    std::string saying;
};

// A plain TEST, as no drawn chart is needed. It has its own suite name because GoogleTest does not
// let TEST and TEST_F share one.
TEST(SaveChartFailures, EndWithAClearMessageAndWriteNothing) {
    // The font KURVBILD_FONT names is used or its fault said: never passed over for another,
    // and never blamed on a missing DejaVu Sans.
    const std::vector<FailingSave> cases = {
        {"folder missing", {"--save", "missing/chart.png"}, {}, 1, "cannot write"},
        {"no file named", {"--save"}, {}, 2, "--save needs"},
        {"unknown switch", {"--bigger"}, {}, 2, "unknown argument"},
        {"font of text",
         {"--save", "chart.png"},
         {{"KURVBILD_FONT", "not-a-font.ttf"}},
         1,
         "kurvbild: cannot use the font not-a-font.ttf (named by KURVBILD_FONT): it is not a "
         "font file FreeType can read\n"},
        {"font missing",
         {"--save", "chart.png"},
         {{"KURVBILD_FONT", "no-such-font.ttf"}},
         1,
         "kurvbild: cannot use the font no-such-font.ttf (named by KURVBILD_FONT): it does not "
         "exist\n"},
        {"font a folder",
         {"--save", "chart.png"},
         {{"KURVBILD_FONT", "fonts"}},
         1,
         "kurvbild: cannot use the font fonts (named by KURVBILD_FONT): it is a folder, not a "
         "font file\n"},
        {"font a pipe",
         {"--save", "chart.png"},
         {{"KURVBILD_FONT", "pipe.ttf"}},
         1,
         "kurvbild: cannot use the font pipe.ttf (named by KURVBILD_FONT): it is no regular "
         "file\n"},
    };
    for (const FailingSave& c : cases) {
        SCOPED_TRACE(c.name);
        lpda::testing::TempDir folder;
        std::ofstream(folder.path() / "not-a-font.ttf") << "plain text";
        std::filesystem::create_directory(folder.path() / "fonts");
        // Nobody writes to this pipe, so a program that opened it for plain reading would block
        // until runProgram's two minutes were over, and the status check would fail.
        ASSERT_EQ(::mkfifo((folder.path() / "pipe.ttf").c_str(), 0644), 0);
        std::vector<std::string> argv = {kKurvbild};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult run = runProgram(argv, c.environment);
        // Status 2 stands for wrong arguments, 1 for a font or target that cannot be used.
        EXPECT_EQ(run.exitStatus, std::optional<int>(c.exitStatus)) << run.output;
        EXPECT_NE(run.output.find(c.saying), std::string::npos) << run.output;
        if (!c.environment.empty()) {
            EXPECT_EQ(run.output.find("DejaVu"), std::string::npos) << run.output;
        }
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "chart.png"));
        // The three are not-a-font.ttf, fonts and pipe.ttf, made for every case, whether it uses
        // them or not.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3)
            << "nothing written but the test's own files";
    }
}

TEST_F(SaveChart, WritePngRoundTripsAndReportsAFolderItCannotWriteTo) {
    lpda::testing::TempDir folder;
    // writePng returns its problem as text, and an empty string means the file was written.
    EXPECT_EQ(writePng(chart(), folder.path() / "a.png"), "");
    const std::optional<ChartPicture> saved = readPng(folder.path() / "a.png");
    ASSERT_TRUE(saved.has_value());
    expectSamePicture(*saved, chart());

    const std::string problem = writePng(chart(), folder.path() / "none" / "b.png");
    EXPECT_NE(problem.find("cannot write"), std::string::npos) << problem;
    // The missing parent folder must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "none"));
}

}  // namespace
}  // namespace kurvbild::testing
