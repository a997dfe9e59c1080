// The Windows twins of the platform seams, run under Windows (or wine): child programs in a
// job, the writers' renames, exclusive creation, and a data set's save with its backup rules
// (backups told from other files by the marks the program records).
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/child_program.h"
#include "console/cp437.h"
#include "console/failure.h"
#include "console/file_system.h"
#include "console/unique_file.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "design/design_records.h"
#include "tests/support/backup_cases.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;
using lpda::testing::TempDir;
using lpda::testing::backups::filesIn;
using lpda::testing::backups::readBytes;
using lpda::testing::backups::writeBytes;

const std::string lpdashell = std::string(LPDA_BIN_DIR) + "/lpdashell.exe";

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

TEST(WindowsChildProgram, AListedNameComesBackAsTheScreenShowsIt) {
    // cmd.exe writes a listing into a pipe in its console's code page (the OEM one), or the
    // ANSI one without a console (a bare DIR runs without one); lpdashell writes what cmd.exe
    // would. "Ä" is 0xC4 in ANSI 1252, 0x8E in OEM 437 and 850, and 0x8E on the screen.
    TempDir folder;
    CloseHandle(CreateFileW(L"\u00C4.DAT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    writeBytes("a.txt", "");
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr) << "the system names its command interpreter";
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } cases[] = {
        {"cmd.exe, a bare DIR (no console)", {comspec, "/C", "DIR/b/O:N *.dat"}},
        {"cmd.exe, DIR and more (a console)", {comspec, "/C", "DIR/b/O:N *.dat & REM"}},
        {"lpdashell, a bare DIR", {lpdashell, "/C", "DIR/b/O:N *.dat"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const ChildRun listing = run(entry.argv);
        ASSERT_TRUE(listing.result.started);
        EXPECT_EQ(listing.result.exitStatus, 0);
        EXPECT_EQ(listing.output, "\xC3\x84.DAT\r\n");
        Utf8ToCp437Stream screen;
        std::string shown;
        screen.feed(listing.output, shown);
        EXPECT_EQ(shown, "\x8E.DAT\r\n");
    }
}

TEST(WindowsChildProgram, WhatTheChildWroteBeforeItsEndIsAllRead) {
    // cmd.exe writes a listed name and its line end apart and ends at once: its end can be
    // seen before the line end is read, which is then still in the pipe (and the pipe still
    // open while its console's host lives on). No run may lose it; a loss comes at random
    // (in some 1 run of 20, more on a busy machine), hence the many runs.
    TempDir folder;
    writeBytes("A.DAT", "");
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    for (const char* line : {"DIR/b *.dat", "DIR/b *.dat & REM"}) {
        SCOPED_TRACE(line);
        int shortRuns = 0;
        std::string shortOutput;
        for (int i = 0; i < 25; ++i) {
            const ChildRun listing = run({comspec, "/C", line});
            ASSERT_TRUE(listing.result.started);
            if (listing.output != "A.DAT\r\n") {
                ++shortRuns;
                shortOutput = listing.output;
            }
        }
        EXPECT_EQ(shortRuns, 0) << "one of them read \"" << shortOutput << "\"";
    }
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
    EXPECT_EQ(readBytes("old"), "new");
    EXPECT_FALSE(nameIsTaken("new"));

    EXPECT_EQ(renameWithoutReplacing("other", "old"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readBytes("old"), "new");

    EXPECT_LT(createNewFile("old"), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(removeFile("other"), 0);
    EXPECT_FALSE(nameIsTaken("other"));
}

const std::string exampleBytes = "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";

DesignParameters exampleParameters() {
    DesignParameters parameters;
    parameters.dualBand = "n";
    parameters.lowerMHz = 144;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.spacingFactor = 0.1805f;
    return parameters;
}

TEST(WindowsDataSet, ASaveOverContentNeverReadKeepsTheOldFileAsBak) {
    TempDir folder;
    writeBytes("INI.DAT", "n\r\n 1 \r\n 2 \r\n .9 \r\n .1 \r\n");
    writeDataSet("INI.dat", exampleParameters());
    EXPECT_EQ(readBytes("INI.DAT"), "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");
    EXPECT_EQ(readBytes("INI.BAK"), "n\r\n 1 \r\n 2 \r\n .9 \r\n .1 \r\n");

    DesignParameters read;
    readDataSet("ini.dat", read);
    EXPECT_EQ(read.lowerMHz, 144);
    EXPECT_EQ(read.spacingFactor, 0.1805f);
}

TEST(WindowsDataSet, OnlyContentThisRunDidNotReadWholeIsKeptBeforeTheFirstReplace) {
    struct Case {
        const char* what;
        std::string oldBytes;
        bool readFirst;
        std::set<std::string> files;  // after two writes
    };
    const std::vector<Case> cases = {
        {"read whole: rewritten without a backup",
         "n\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\n",
         true,
         {"INI.DAT"}},
        {"never read", "n\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\n", false, {"INI.BAK", "INI.DAT"}},
        {"notes below the five values",
         "n\r\n 430 \r\n 440 \r\n .9 \r\n .15 \r\nnotes\r\n",
         true,
         {"INI.BAK", "INI.DAT"}},
        {"read ran short", "n\r\n 430 \r\n", true, {"INI.BAK", "INI.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        writeBytes("INI.DAT", c.oldBytes);
        if (c.readFirst) {
            DesignParameters read;
            try {
                readDataSet("INI.dat", read);
            } catch (const Failure&) {
            }
        }
        writeDataSet("INI.dat", exampleParameters());
        // The second store replaces what this run wrote: the backup keeps the old content.
        DesignParameters changed = exampleParameters();
        changed.lowerMHz = 50;
        writeDataSet("INI.dat", changed);
        EXPECT_EQ(readBytes("INI.DAT"), data_set_io::dataSetBytes(changed));
        EXPECT_EQ(filesIn(folder.path()), c.files);
        if (c.files.count("INI.BAK") != 0) {
            EXPECT_EQ(readBytes("INI.BAK"), c.oldBytes);
        }
    }
}

// The mark of a backup is the program's own record, not a file beside it: only a backup of
// this data set made in this folder, unchanged and writable, is replaced, and the folder gains
// nothing but the backup.
TEST(WindowsDataSet, ReplacesOnlyAnEarlierBackupOfTheSameDataSetMadeInThePlace) {
    for (const auto& c : lpda::testing::backups::everySystemsCases(exampleBytes)) {
        lpda::testing::backups::checkCase(c, exampleBytes, true);
    }
}

}  // namespace
}  // namespace lpda
