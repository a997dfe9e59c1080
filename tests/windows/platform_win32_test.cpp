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

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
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
        EXPECT_EQ(fileBytes("INI.DAT"), data_set_io::dataSetBytes(changed));
        EXPECT_EQ(filesIn(folder.path()), c.files);
        if (c.files.count("INI.BAK") != 0) {
            EXPECT_EQ(fileBytes("INI.BAK"), c.oldBytes);
        }
    }
}

/// A file system that gives no file a second name: the backup is a copy.
class NoLinks : public data_set_io::FileOutput {
  public:
    int link(const char*, const char*) override {
        errno = EPERM;
        return -1;
    }
};

/// Stores over content the writer never read, so that it makes a backup of `diskName`.
void storeOverUnreadContent(const std::string& diskName, data_set_io::FileOutput& output) {
    writeBytes(diskName, "an earlier data set\r\n");
    data_set_io::replaceFile(diskName, exampleBytes, output);
}

// The mark of a backup is the program's own record, not a file beside it: only a backup of
// this data set made in this folder, unchanged and writable, is replaced.
TEST(WindowsDataSet, ReplacesOnlyAnEarlierBackupOfTheSameDataSetMadeInThePlace) {
    const std::string userBytes = "the user's own file\r\n";
    struct Case {
        const char* what;
        std::function<void(data_set_io::FileOutput&)> before;  // what lies beside INI.DAT
        bool withoutLinks;   // the file system gives no second names
        const char* backup;  // where the old INI.DAT goes
    };
    const std::vector<Case> cases = {
        {"an earlier backup", [](auto& output) { storeOverUnreadContent("INI.DAT", output); },
         false, "INI.BAK"},
        {"an earlier backup made as a copy",
         [](auto& output) { storeOverUnreadContent("INI.DAT", output); }, true, "INI.BAK"},
        {"a file of the user's", [&](auto&) { writeBytes("INI.BAK", userBytes); }, false,
         "INI.BA1"},
        {"an earlier backup the user wrote into since",
         [&](auto& output) {
             storeOverUnreadContent("INI.DAT", output);
             writeBytes("INI.BAK", "the user's notes in the backup\r\n");
         },
         false, "INI.BA1"},
        {"an earlier backup the user made read-only",
         [](auto& output) {
             storeOverUnreadContent("INI.DAT", output);
             fs::permissions(
                 "INI.BAK",
                 fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
         },
         false, "INI.BA1"},
        {"the backup of another data set, renamed",
         [](auto& output) {
             storeOverUnreadContent("OTHER.DAT", output);
             fs::rename("OTHER.BAK", "INI.BAK");
         },
         false, "INI.BA1"},
        {"a backup of INI.DAT made in another folder, moved here",
         [](auto& output) {
             fs::create_directory("elsewhere");
             storeOverUnreadContent("elsewhere/INI.DAT", output);
             fs::rename("elsewhere/INI.BAK", "INI.BAK");
         },
         false, "INI.BA1"},
        {"a folder", [](auto&) { fs::create_directory("INI.BAK"); }, false, "INI.BA1"},
        {"two files of the user's",
         [&](auto&) {
             writeBytes("INI.BAK", userBytes);
             writeBytes("INI.BA1", userBytes);
         },
         false, "INI.BA2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        NoLinks noLinks;
        data_set_io::FileOutput links;
        data_set_io::FileOutput& output = c.withoutLinks ? noLinks : links;
        ::testing::internal::CaptureStderr();
        c.before(output);
        ::testing::internal::GetCapturedStderr();
        std::map<std::string, std::string> kept;  // the files the backup must leave alone
        for (const std::string& name : filesIn(folder.path())) {
            if (name != c.backup && name != "INI.DAT" && fs::is_regular_file(name)) {
                kept[name] = fileBytes(name);
            }
        }
        const std::set<std::string> before = filesIn(folder.path());

        // Over the writer's own INI.DAT in place: a length of its own makes it new content.
        const std::string oldBytes = "n\r\n 50 \r\n 54 \r\n .9 \r\n .15 \r\n";
        writeBytes("INI.DAT", oldBytes);
        ::testing::internal::CaptureStderr();
        data_set_io::replaceFile("INI.DAT", exampleBytes, output);
        const std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(fileBytes("INI.DAT"), exampleBytes);
        EXPECT_EQ(fileBytes(c.backup), oldBytes);
        for (const auto& [name, bytes] : kept) {
            EXPECT_EQ(fileBytes(name), bytes) << name;
        }
        // Nothing but the backup is new in the folder: the marks are kept elsewhere.
        std::set<std::string> expected = before;
        expected.insert(c.backup);
        expected.insert("INI.DAT");
        EXPECT_EQ(filesIn(folder.path()), expected);
        if (std::string_view(c.backup) == "INI.BAK") {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said,
                      "lpdacalc: INI.BAK is not a backup of INI.DAT made here and stays as "
                      "it is; the old INI.DAT is kept as " +
                          std::string(c.backup) + "\n");
        }
        std::error_code ignored;
        fs::permissions("INI.BAK", fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

}  // namespace
}  // namespace lpda
