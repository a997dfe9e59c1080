// Writing the chart as a PNG file: in the program (kurvbild --save) and through writePng.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kurvbild/png_file.h"
#include "tests/kurvbild/chart_fixture.h"
#include "tests/kurvbild/program_runner.h"
#include "tests/support/temp_dir.h"

namespace kurvbild::testing {
namespace {

const std::string kKurvbild = std::string(LPDA_BIN_DIR) + "/kurvbild";

// A PNG file read back as a picture: set where it is light.
std::optional<ChartPicture> readPng(const std::filesystem::path& file) {
    png_image image{};
    // libpng refuses the structure unless the version is set and the rest is zero.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return std::nullopt;
    }
    // Chosen between the two read calls: the first has filled in the size, the second converts to
    // this format, one byte of grey per pixel. PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which the index y * width + x below
    // relies on.
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    ChartPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The middle of the grey range divides the two: 127 stays unset, 128 is set.
            if (grey[static_cast<std::size_t>(y * picture.width + x)] >= 128) {
                picture.set(x, y);
            }
        }
    }
    return picture;
}

// The sizes come first, so that the loops read both pictures within their bounds. A failed ASSERT
// leaves this helper only; the calling test goes on.
void expectSamePicture(const ChartPicture& found, const ChartPicture& wanted) {
    ASSERT_EQ(found.width, wanted.width);
    ASSERT_EQ(found.height, wanted.height);
    int different = 0;
    for (int y = 0; y < wanted.height; ++y) {
        for (int x = 0; x < wanted.width; ++x) {
            // Counted rather than expected one by one: two unlike charts of 669 x 497 could
            // otherwise report up to 332493 failures.
            different += found.at(x, y) != wanted.at(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(different, 0) << "pixels that differ";
}

using SaveChart = ChartTest;

TEST_F(SaveChart, ProgramWritesTheWholeChartAsPng) {
    lpda::testing::TempDir folder;
    // The file name is relative and is then looked for in `folder`, so the child, which inherits
    // the working directory, has to be running there.
    const ProgramResult run = runProgram({kKurvbild, "--save", "chart.png"});
    // Compared as an optional: a run that timed out or was killed has no status and so cannot pass
    // for 0.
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
    // The unnamed stream closes at the end of the statement, so the old content is in the file
    // before the program starts. It is no PNG, so readPng would fail if it were left in place.
    std::ofstream(folder.path() / "chart.png") << "an older picture";
    const ProgramResult run = runProgram({kKurvbild, "--save", "chart.png"});
    ASSERT_EQ(run.exitStatus, std::optional<int>(0)) << run.output;
    const std::optional<ChartPicture> saved = readPng(folder.path() / "chart.png");
    ASSERT_TRUE(saved.has_value());
    expectSamePicture(*saved, chart());
}

// Both saves must leave INI.DAT byte for byte as it was, though links to it stand at the target
// and at likely temporary names. Writing through any of these links would put picture data into
// the data set.
TEST_F(SaveChart, LinksInTheWayAreNeverWrittenThrough) {
    lpda::testing::TempDir folder;
    const std::string dataSet = "j\r\n 144 \r\n 146 \r\n .95 \r\n .1 \r\n";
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
    // is_symlink looks at the entry itself and not at what it leads to: this link is still a link,
    // while link.png has become a file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "chart.png.part"));
    EXPECT_FALSE(std::filesystem::is_symlink(folder.path() / "link.png"));
    for (const char* name : {"chart.png", "link.png"}) {
        const std::optional<ChartPicture> saved = readPng(folder.path() / name);
        ASSERT_TRUE(saved.has_value()) << name;
        expectSamePicture(*saved, chart());
    }
    // The five are INI.DAT, the links chart.png.part and chart.png.tmp, and the pictures chart.png
    // and link.png.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 5)
        << "no temporary file is left behind";
}

// One failing call: the arguments after the program's name, the changes to its environment, and
// the exit status and part of the output expected from it.
struct FailingSave {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<EnvironmentChange> environment;
    int exitStatus;
    std::string saying;
};

TEST(SaveChartFailures, EndWithAClearMessageAndWriteNothing) {
    // The cases expect status 2 where the arguments themselves are wrong and 1 where a proper
    // request could not be carried out.
    const std::vector<FailingSave> cases = {
        {"folder missing", {"--save", "missing/chart.png"}, {}, 1, "cannot write"},
        {"no file named", {"--save"}, {}, 2, "--save needs"},
        {"unknown switch", {"--bigger"}, {}, 2, "unknown argument"},
        {"font unreadable",
         {"--save", "chart.png"},
         {{"KURVBILD_FONT", "not-a-font.ttf"}},
         1,
         "cannot read the font"},
    };
    for (const FailingSave& c : cases) {
        SCOPED_TRACE(c.name);
        lpda::testing::TempDir folder;
        // Written for every case, though one alone uses it, so that the same count of one entry
        // holds for all of them below.
        std::ofstream(folder.path() / "not-a-font.ttf") << "plain text";
        std::vector<std::string> argv = {kKurvbild};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult run = runProgram(argv, c.environment);
        EXPECT_EQ(run.exitStatus, std::optional<int>(c.exitStatus)) << run.output;
        EXPECT_NE(run.output.find(c.saying), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "chart.png"));
        // Counting entries also shows that the folder "missing" was not created on the way.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
            << "nothing written but the test's own font file";
    }
}

TEST_F(SaveChart, WritePngRoundTripsAndReportsAFolderItCannotWriteTo) {
    lpda::testing::TempDir folder;
    EXPECT_EQ(writePng(chart(), folder.path() / "a.png"), "");
    const std::optional<ChartPicture> saved = readPng(folder.path() / "a.png");
    ASSERT_TRUE(saved.has_value());
    expectSamePicture(*saved, chart());

    // writePng hands back the problem as text; the folder "none" does not exist, and the check
    // below wants it still absent afterwards.
    const std::string problem = writePng(chart(), folder.path() / "none" / "b.png");
    EXPECT_NE(problem.find("cannot write"), std::string::npos) << problem;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "none"));
}

}  // namespace
}  // namespace kurvbild::testing
