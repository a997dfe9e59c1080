// The Windows twins of the platform seams, run under Windows (or wine): child programs in a
// job, the writers' renames, exclusive creation, and a data set's save with its backup.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/child_program.h"
#include "console/file_system.h"
#include "console/unique_file.h"
#include "dataset/data_set_file.h"
#include "design/design_records.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;
using lpda::testing::TempDir;

const std::string lpdashell = std::string(LPDA_BIN_DIR) + "/lpdashell.exe";

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

struct ChildRun {
    ChildResult result;
    std::string output;
};

ChildRun run(const std::vector<std::string>& argv, const std::function<ChildWait()>& idle = {}) {
    ChildRun outcome;
    outcome.result = runChildProcess(
        argv, [&](std::string_view bytes) { outcome.output.append(bytes); }, idle);
    return outcome;
}

TEST(WindowsChildProgram, TheInterpretersLineGoesAsTypedAndItsOutputAndStatusComeBack) {
    TempDir folder;
    writeBytes("B.DAT", "");
    writeBytes("a.dat", "");
    writeBytes("c.txt", "");
    const ChildRun listing = run({lpdashell, "/C", "DIR/b/O:N *.dat"});
    ASSERT_TRUE(listing.result.started);
    EXPECT_EQ(listing.result.exitStatus, 0);
    EXPECT_EQ(listing.output, "a.dat\r\nB.DAT\r\n");

    const ChildRun missing = run({lpdashell, "/C", "DIR *.xyz"});
    EXPECT_EQ(missing.result.exitStatus, 1);
    EXPECT_EQ(missing.output, "File Not Found\r\n");
}

TEST(WindowsChildProgram, AProgramThatIsNotThereIsAFailedStartNotACrash) {
    const ChildRun nothing = run({std::string(LPDA_BIN_DIR) + "/no-such-program"});
    EXPECT_FALSE(nothing.result.started);
    EXPECT_EQ(nothing.result.error, ENOENT);
}

std::string thisProgram() {
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    return fs::path(name).string();
}

// Run as a child by the test below: waits far longer than any test takes.
TEST(WindowsChildHelper, DISABLED_WaitsAMinute) {
    Sleep(60000);
}

TEST(WindowsChildProgram, EndingTheChildEndsItsJobAtOnce) {
    int idles = 0;
    const ChildRun ended = run({thisProgram(), "--gtest_also_run_disabled_tests",
                                "--gtest_filter=WindowsChildHelper.DISABLED_WaitsAMinute"},
                               [&] {
                                   ++idles;
                                   return idles < 3 ? ChildWait::carryOn : ChildWait::endChild;
                               });
    ASSERT_TRUE(ended.result.started);
    EXPECT_EQ(idles, 3);
    // Ended by the job, not by its own end (which would be 0).
    EXPECT_EQ(ended.result.exitStatus, 1);
}

TEST(WindowsFiles, RenamesReplaceOrRefuseAndNewFilesAreExclusive) {
    TempDir folder;
    writeBytes("old", "old");
    writeBytes("new", "new");
    writeBytes("other", "other");
    ASSERT_EQ(replaceByRename("new", "old"), 0);
    EXPECT_EQ(fileBytes("old"), "new");
    EXPECT_FALSE(nameIsTaken("new"));

    EXPECT_EQ(renameWithoutReplacing("other", "old"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fileBytes("old"), "new");

    EXPECT_LT(createNewFile("old"), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(removeFile("other"), 0);
    EXPECT_FALSE(nameIsTaken("other"));
}

TEST(WindowsDataSet, ASaveOverContentNeverReadKeepsTheOldFileAsBak) {
    TempDir folder;
    writeBytes("INI.DAT", "n\r\n 1 \r\n 2 \r\n .9 \r\n .1 \r\n");
    DesignParameters parameters;
    parameters.dualBand = "n";
    parameters.lowerMHz = 144;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.spacingFactor = 0.1805f;
    writeDataSet("INI.dat", parameters);
    EXPECT_EQ(fileBytes("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");
    EXPECT_EQ(fileBytes("INI.BAK"), "n\r\n 1 \r\n 2 \r\n .9 \r\n .1 \r\n");

    DesignParameters read;
    readDataSet("ini.dat", read);
    EXPECT_EQ(read.lowerMHz, 144);
    EXPECT_EQ(read.spacingFactor, 0.1805f);
}

}  // namespace
}  // namespace lpda
