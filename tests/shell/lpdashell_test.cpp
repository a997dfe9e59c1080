// lpdashell run as a child, as lpdacalc runs it, in a temporary folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;

const fs::path installedShell = fs::path(LPDA_BIN_DIR) / "lpdashell";

struct Outcome {
    bool started = false;
    int status = -1;
    std::string output;
};

Outcome runArgv(const std::vector<std::string>& argv) {
    Outcome outcome;
    const ChildResult result =
        runChildProcess(argv, [&](std::string_view bytes) { outcome.output.append(bytes); });
    outcome.started = result.started;
    outcome.status = result.exitStatus;
    return outcome;
}

/// lpdashell /C line, with PATH set as given (through env, so the test's own stays).
Outcome shell(const std::string& line, const std::string& path = "/usr/bin:/bin",
              const fs::path& program = installedShell) {
    return runArgv({"/usr/bin/env", "PATH=" + path, program.string(), "/C", line});
}

void touch(const fs::path& file) {
    std::ofstream(file) << "x\r\n";
}

void writeScript(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

class LpdashellDir : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"b.DAT", "A.dat", "c.txt", "Z.Dat"}) {
            touch(folder_.path() / name);
        }
    }
    testing::TempDir folder_;  // the current folder of the test and of the shell
};

TEST_F(LpdashellDir, ListsTheMatchingFilesByUpperCasedName) {
    // Every spelling of the command and its switches that DOS took.
    for (const char* line : {"DIR/b/O:N *.dat", "dir/b/o:n *.dat", "DIR /B /O:N *.DAT",
                             "  Dir /b/ON *.Dat", "DIR *.dat /B /O:N", "DIR /O /B *.dat"}) {
        SCOPED_TRACE(line);
        const Outcome listed = shell(line);
        ASSERT_TRUE(listed.started);
        EXPECT_EQ(listed.output, "A.dat\r\nb.DAT\r\nZ.Dat\r\n");
        EXPECT_EQ(listed.status, 0);
    }
}

TEST_F(LpdashellDir, WildcardsMatchWithoutRegardToCase) {
    fs::remove(folder_.path() / "c.txt");
    for (const char* name : {"ab.dat", "data.dat.bak", "noext"}) {
        touch(folder_.path() / name);
    }
    struct Case {
        const char* pattern;
        const char* listing;
    };
    const Case cases[] = {
        {"*.dat", "A.dat\r\nab.dat\r\nb.DAT\r\nZ.Dat\r\n"},
        {"?.dat", "A.dat\r\nb.DAT\r\nZ.Dat\r\n"},
        {"a*", "A.dat\r\nab.dat\r\n"},
        {"*B*", "ab.dat\r\nb.DAT\r\ndata.dat.bak\r\n"},
        {"*.dat*", "A.dat\r\nab.dat\r\nb.DAT\r\ndata.dat.bak\r\nZ.Dat\r\n"},
        {"noext", "noext\r\n"},
        {"*.*", "A.dat\r\nab.dat\r\nb.DAT\r\ndata.dat.bak\r\nnoext\r\nZ.Dat\r\n"},
        {"", "A.dat\r\nab.dat\r\nb.DAT\r\ndata.dat.bak\r\nnoext\r\nZ.Dat\r\n"},
        {"??.dat", "ab.dat\r\n"},
        {"*.da", "File Not Found\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(shell(std::string("DIR/b/O:N ") + c.pattern).output, c.listing);
    }
}

TEST_F(LpdashellDir, OrderIsThatOfTheUpperCasedNameByteByByte) {
    // Upper-cased, '_' (0x5F) and '[' (0x5B) sort after the letters; lower-cased or as they
    // stand they would not.
    for (const char* name : {"_x.dat", "a.dat", "[.dat", "B1.dat", "b0.dat"}) {
        touch(folder_.path() / name);
    }
    EXPECT_EQ(shell("DIR/b/O:N *.dat").output,
              "A.dat\r\na.dat\r\nb.DAT\r\nb0.dat\r\nB1.dat\r\nZ.Dat\r\n[.dat\r\n_x.dat\r\n");
}

TEST_F(LpdashellDir, OnlyVisibleFilesAreListed) {
    fs::create_directory(folder_.path() / "x.dat");
    touch(folder_.path() / ".hidden.dat");
    fs::create_symlink("A.dat", folder_.path() / "link.dat");
    fs::create_symlink("gone", folder_.path() / "broken.dat");
    // A link to a data set is one; a folder, a dangling link and a hidden file are not.
    EXPECT_EQ(shell("DIR/b/O:N *.dat").output, "A.dat\r\nb.DAT\r\nlink.dat\r\nZ.Dat\r\n");
}

// Given the room it has (LPDA_LISTING_ROOM, "LINESxCOLUMNS"), the listing never takes more
// lines: a long name takes a line for each full row, and the last line counts what is left
// out. A room that is no room lists everything.
TEST_F(LpdashellDir, TheListingKeepsToTheRoomItIsGiven) {
    touch(folder_.path() / (std::string(10, 'L') + ".dat"));
    const std::string longName = std::string(10, 'L') + ".dat\r\n";
    touch(folder_.path() / "\x84x.dat");
    const std::string all = "A.dat\r\nb.DAT\r\n" + longName + "Z.Dat\r\n\x84x.dat\r\n";
    const struct {
        const char* room;
        std::string listed;
    } cases[] = {
        {"5x80", all},
        {"4x80", "A.dat\r\nb.DAT\r\n" + longName + "and 2 more\r\n"},
        {"3x80", "A.dat\r\nb.DAT\r\nand 3 more\r\n"},
        {"1x80", "and 5 more\r\n"},
        // 14 characters wrap once at 10 columns: two rows.
        {"6x10", all},
        {"4x10", "A.dat\r\nb.DAT\r\nand 3 more\r\n"},
        // Exactly a row wide: its CR LF starts another row.
        {"4x5", "A.dat\r\nand 4 more\r\n"},
        // A byte that is no UTF-8 is a cell of its own: the last name takes two rows of 6.
        {"8x6", all},
        {"7x6", "A.dat\r\nb.DAT\r\n" + longName + "Z.Dat\r\nand 1 more\r\n"},
        {"0x80", all},
        {"20", all},
        {"20x", all},
        {"-3x80", all},
        {"", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        const Outcome listed = runArgv({"/usr/bin/env", std::string("LPDA_LISTING_ROOM=") + c.room,
                                        installedShell.string(), "/C", "DIR/b/O:N *.dat"});
        EXPECT_EQ(listed.output, c.listed);
        EXPECT_EQ(listed.status, 0);
    }
}

TEST_F(LpdashellDir, ANameWithControlCharactersListsAsOneLine) {
    touch(folder_.path() / "two\nlines.dat");
    touch(folder_.path() / "tab\there.dat");
    touch(folder_.path() / "cr\r.dat");
    EXPECT_EQ(shell("DIR/b/O:N *.dat").output,
              "A.dat\r\nb.DAT\r\ncr?.dat\r\ntab?here.dat\r\ntwo?lines.dat\r\nZ.Dat\r\n");
}

TEST_F(LpdashellDir, NoMatchSaysFileNotFound) {
    for (const char* line : {"DIR/b/O:N *.xyz", "DIR/b/O:N *.dat.txt"}) {
        SCOPED_TRACE(line);
        const Outcome listed = shell(line);
        EXPECT_EQ(listed.output, "File Not Found\r\n");
        EXPECT_EQ(listed.status, 1);
    }
}

TEST(Lpdashell, AnEmptyFolderHasNoFiles) {
    testing::TempDir folder;
    EXPECT_EQ(shell("DIR/b/O:N *.dat").output, "File Not Found\r\n");
}

TEST(Lpdashell, ARemovedCurrentFolderHasNoFiles) {
    testing::TempDir folder;
    fs::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    fs::remove(folder.path() / "gone");
    const Outcome listed = shell("DIR/b/O:N *.dat");
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    EXPECT_EQ(listed.output, "File Not Found\r\n");
    EXPECT_EQ(listed.status, 1);
}

TEST(Lpdashell, UnknownSwitchesAndExtraPatternsAreRefused) {
    testing::TempDir folder;
    struct Case {
        const char* line;
        const char* output;
    };
    const Case cases[] = {
        {"DIR /W *.dat", "Invalid switch - /W\r\n"},
        {"DIR/b/O:D *.dat", "Invalid switch - /O:D\r\n"},
        {"DIR / *.dat", "Invalid switch - /\r\n"},
        {"DIR *.dat *.txt", "Too many parameters - *.txt\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome refused = shell(c.line);
        EXPECT_EQ(refused.output, c.output);
        EXPECT_EQ(refused.status, 1);
    }
}

/// A copy of lpdashell in a folder of its own with helper programs beside it, a folder on
/// PATH, and a current folder holding programs that must never run.
class LpdashellPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(beside_);
        fs::create_directories(onPath_);
        fs::copy_file(installedShell, shellCopy_);
        writeScript(beside_ / "hello", "echo \"hello $#:$1:$2\"; exit 3");
        writeScript(beside_ / "both", "echo beside");
        writeScript(onPath_ / "both", "echo on path");
        writeScript(onPath_ / "tool", "echo \"tool $*\" >&2");
        std::ofstream(beside_ / "plain") << "not a program\n";
        writeScript(work_.path() / "evil", "echo ran from the current folder");
        fs::create_directory(work_.path() / "sub");
        writeScript(work_.path() / "sub" / "evil", "echo ran from below the current folder");
    }
    Outcome run(const std::string& line, const std::string& path) {
        return shell(line, path, shellCopy_);
    }
    Outcome run(const std::string& line) { return run(line, onPath_.string() + ":/usr/bin:/bin"); }

    testing::TempDir work_;  // the current folder
    testing::TempDir programs_{false};
    fs::path beside_ = programs_.path() / "bin";
    fs::path onPath_ = programs_.path() / "path";
    fs::path shellCopy_ = beside_ / "lpdashell";
};

TEST_F(LpdashellPrograms, RunsAProgramBesideItselfWithTheArgumentsSplitOnBlanks) {
    for (const char* line : {"hello one two", "  hello   one\ttwo  ", "HELLO one two"}) {
        SCOPED_TRACE(line);
        const Outcome ran = run(line);
        EXPECT_EQ(ran.output, "hello 2:one:two\n");
        EXPECT_EQ(ran.status, 3);  // the program's own status
    }
}

TEST_F(LpdashellPrograms, LooksOnPathAfterItsOwnFolder) {
    EXPECT_EQ(run("both").output, "beside\n");
    const Outcome tool = run("tool a b");
    EXPECT_EQ(tool.output, "tool a b\n");  // its standard error arrives as well
    EXPECT_EQ(tool.status, 0);
}

TEST_F(LpdashellPrograms, SaysBadCommandForWhatItCannotRun) {
    struct Case {
        std::string line;
        std::string path;
    };
    const std::string usualPath = onPath_.string() + ":/usr/bin:/bin";
    const Case cases[] = {
        {"nosuchprogram", usualPath},
        {"plain", usualPath},  // beside it, but not executable
        // Never from the current folder, whatever PATH says ("." or an empty entry).
        {"evil", usualPath},
        {"evil", "."},
        {"evil", ":/usr/bin"},
        {"evil", "/usr/bin::/bin"},
        {"evil", "sub"},                  // a relative PATH entry is the current folder's too
        {"evil", work_.path().string()},  // and so is its absolute name
        // A name with a folder in it is refused, even one that exists.
        {"./evil", usualPath},
        {(work_.path() / "evil").string(), usualPath},
        {"/bin/echo hi", usualPath},
        {"..", usualPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " with PATH=" + c.path);
        const Outcome refused = run(c.line, c.path);
        EXPECT_EQ(refused.output, "Bad command or file name\r\n");
        EXPECT_EQ(refused.status, 1);
    }
}

TEST_F(LpdashellPrograms, AnEmptyLineDoesNothing) {
    for (const char* line : {"", "   "}) {
        SCOPED_TRACE(std::string("'") + line + "'");
        const Outcome nothing = run(line);
        EXPECT_EQ(nothing.output, "");
        EXPECT_EQ(nothing.status, 0);
    }
}

TEST(Lpdashell, WithoutSlashCItPrintsHowToCallIt) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{installedShell.string()},
          std::vector<std::string>{installedShell.string(), "DIR"}}) {
        const Outcome usage = runArgv(argv);
        EXPECT_EQ(usage.output, "usage: lpdashell /C <command line>\n");
        EXPECT_EQ(usage.status, 1);
    }
    // "/c" in lower case is the same switch; the line may come in several arguments.
    testing::TempDir folder;
    touch(folder.path() / "one.dat");
    EXPECT_EQ(runArgv({installedShell.string(), "/c", "DIR/b/O:N", "*.dat"}).output, "one.dat\r\n");
}

}  // namespace
}  // namespace lpda
