// Running a command line: the interpreter and its arguments, the child's output printed like
// a teletype, and a start that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using lpda::operator""_cp;

/// A headless device whose child writes given output, or cannot be started.
class ScriptedChildDevice : public HeadlessDevice {
  public:
    // Starts no process. It records the arguments, hands the prepared chunks to the console in
    // order and returns the prepared result, so a test must fill output and result before it calls
    // runCommand.
    ChildResult runChild(const std::vector<std::string>& argv,
                         const ChildOutput& onOutput) override {
        argvSeen = argv;
        // Taken before the first chunk is delivered, so the count covers just the pictures shown
        // ahead of the start.
        presentsBeforeStart = presentCount();
        for (const std::string& chunk : output) {
            onOutput(chunk);
        }
        return result;
    }

    std::vector<std::string> output;
    // The fields are whether the child started, the errno of a failed start and the exit status.
    // The default is a child that started and ended with 0.
    ChildResult result{true, 0, 0};
    // Stays empty until runChild is called, which lets a test tell "nothing started" from "started
    // with other arguments". A later call replaces the earlier arguments.
    std::optional<std::vector<std::string>> argvSeen;
    std::uint64_t presentsBeforeStart = 0;
};

/// Sets or removes "COMSPEC" for one test and puts the old value back.
class ComspecScope {
  public:
    // A null value removes the variable, while an empty string sets it to empty; the interpreter
    // tests need both states.
    explicit ComspecScope(const char* value) {
        // The old value is copied into a string at once, because the pointer from getenv may
        // become invalid when the variable is changed below.
        if (const char* old = std::getenv("COMSPEC")) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv("COMSPEC", value, 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    ~ComspecScope() {
        if (old_) {
            ::setenv("COMSPEC", old_->c_str(), 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    // A copy would restore the variable a second time, possibly after another scope had set it, so
    // copying is ruled out.
    ComspecScope(const ComspecScope&) = delete;
    ComspecScope& operator=(const ComspecScope&) = delete;

  private:
    // Empty when the variable was not set before, in which case the destructor removes it instead
    // of setting it to an empty value.
    std::optional<std::string> old_;
};

class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        console.clearScreen();
        console.enterGraphicsMode();
    }

    /// The expected dump of a screen showing these rows (UTF-8), every other row empty.
    static std::string screenWith(const std::map<int, std::string>& rows) {
        std::string dump;
        for (int row = 1; row <= graphicsRows; ++row) {
            // Line feeds stand between rows and not after the last one, which has to match the
            // form of ScreenReader::dump. An empty screen of 30 rows is therefore 29 line feeds.
            if (row > 1) {
                dump += '\n';
            }
            if (const auto it = rows.find(row); it != rows.end()) {
                dump += it->second;
            }
        }
        return dump;
    }

    // Declared ahead of the console so that the variable is already set when the console is built,
    // and is restored after the console is gone.
    ComspecScope comspec{"interpreter"};
    ScriptedChildDevice device;
    Console console{device};
};

TEST_F(RunCommand, StartsTheInterpreterWithSlashCAndTheLineCutTo124) {
    console.runCommand("DIR/b/O:N *.dat");
    ASSERT_TRUE(device.argvSeen);
    EXPECT_EQ(*device.argvSeen, (std::vector<std::string>{"interpreter", "/C", "DIR/b/O:N *.dat"}));

    // The line is 127 characters long with its tail "bcd". Since 124 are kept, exactly the tail
    // must be missing from the third argument.
    std::string longLine(124, 'a');
    console.runCommand(longLine + "bcd");
    ASSERT_TRUE(device.argvSeen);
    EXPECT_EQ(device.argvSeen->at(2), longLine);
}

TEST_F(RunCommand, ShowsThePictureBeforeTheStartAndKeepsTheMode) {
    console.printText("vorher");
    console.runCommand("kurvbild");
    // One picture was presented before the child began, so the user sees the text printed so far
    // while the command runs.
    EXPECT_EQ(device.presentsBeforeStart, 1u);
    const auto& shown = device.lastFrame();
    EXPECT_TRUE(
        ScreenReader(FrameView{shown.pixels, shown.width, shown.height}).shows(1, 1, "vorher", 15));
    EXPECT_EQ(console.mode(), ScreenMode::graphics);
}

struct TeletypeCase {
    const char* name;
    int row, column;                  // the cursor before
    std::vector<std::string> output;  // chunks as they arrive, UTF-8
    std::map<int, std::string> rows;  // the screen afterwards
    int cursorRow, cursorColumn;
};

// Combines the prepared screen and scripted child of RunCommand with one table row per test.
class Teletype : public RunCommand, public ::testing::WithParamInterface<TeletypeCase> {};

TEST_P(Teletype, PrintsTheOutputAtTheCursor) {
    const TeletypeCase& c = GetParam();
    device.output = c.output;
    console.moveCursor(c.row, c.column);
    // The command text does not matter here, as the scripted device replays c.output whatever the
    // line says.
    console.runCommand("x");
    // The whole screen is compared, so a stray glyph in a row the case does not list fails the
    // test as well.
    EXPECT_EQ(ScreenReader(console).dump(), screenWith(c.rows));
    EXPECT_EQ(console.cursorRow(), c.cursorRow);
    EXPECT_EQ(console.cursorColumn(), c.cursorColumn);
}

// Tab stops are columns 1, 9, 17 and so on: "a\tb\tc" puts b in 9 and c in 17, leaving the cursor
// in 18. From column 75 the next stop would be 81, so the output goes on in column 1 of the next
// row. In CharactersSplitAcrossChunks the two bytes of ü and of ß arrive in different chunks, so
// an incomplete character must be held until the next chunk. In TheLastRowScrolls each line feed
// in row 30 scrolls once, which moves x to row 28 and y to row 29.
INSTANTIATE_TEST_SUITE_P(
    RunCommand, Teletype,
    ::testing::Values(
        TeletypeCase{"CrLfLineEnds",
                     1,
                     1,
                     {"EINS.DAT\r\nZWEI.DAT\r\n"},
                     {{1, "EINS.DAT"}, {2, "ZWEI.DAT"}},
                     3,
                     1},
        TeletypeCase{
            "BareLineFeedStartsTheNextRow", 1, 1, {"ab\ncd"}, {{1, "ab"}, {2, "cd"}}, 2, 3},
        TeletypeCase{"CarriageReturnOverprints", 1, 1, {"abc\rX"}, {{1, "Xbc"}}, 1, 2},
        TeletypeCase{"BackspaceStepsBack", 1, 1, {"ab\bX"}, {{1, "aX"}}, 1, 3},
        TeletypeCase{"BackspaceStopsAtColumn1", 1, 1, {"\b\bX"}, {{1, "X"}}, 1, 2},
        TeletypeCase{
            "TabsToEveryEighthColumn", 1, 1, {"a\tb\tc"}, {{1, "a       b       c"}}, 1, 18},
        TeletypeCase{"TabFromAStop", 1, 8, {"x\ty"}, {{1, "       x        y"}}, 1, 18},
        TeletypeCase{"TabPastColumn80", 1, 75, {"\ty"}, {{2, "y"}}, 2, 2},
        TeletypeCase{"CharactersSplitAcrossChunks",
                     1,
                     1,
                     {"Gr\xC3", "\xBC\xC3",
                      "\x9F"
                      "e"},
                     {{1, "Grüße"}},
                     1,
                     6},
        TeletypeCase{"OtherControlCodesAreGlyphs", 1, 1, {"a\x07z\x1B"}, {{1, "a•z←"}}, 1, 5},
        TeletypeCase{
            "NoFitRule", 2, 78, {"abcde"}, {{2, std::string(77, ' ') + "abc"}, {3, "de"}}, 3, 3},
        TeletypeCase{"StartsAtTheCursor", 5, 10, {"hi"}, {{5, "         hi"}}, 5, 12},
        TeletypeCase{"TheLastRowScrolls", 30, 1, {"x\ny\n"}, {{28, "x"}, {29, "y"}}, 30, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommand, OutputIsInTheForegroundColour) {
    console.setColours(10);
    device.output = {"grün"};
    console.runCommand("x");
    EXPECT_TRUE(ScreenReader(console).shows(1, 1, "grün", 10));
}

// The errno of the failed start picks the code: a missing file gives 53, a refused permission 70,
// a path through something that is no folder 76. ENOEXEC and ENOMEM share 75.
TEST_F(RunCommand, AStartThatFailsIsItsMappedFailureCode) {
    const struct {
        int error;
        int code;
    } cases[] = {{ENOENT, 53},  {EACCES, 70},  {EPERM, 70},
                 {ENOTDIR, 76}, {ENOEXEC, 75}, {ENOMEM, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        device.result = ChildResult{false, c.error, 0};
        EXPECT_EQ(failureOf([&] { console.runCommand("x"); }), c.code);
    }
}

// The child starts and ends with status 1. A command that reports an error of its own does not end
// the program; a failure to start does.
TEST_F(RunCommand, TheExitStatusIsNotExamined) {
    device.result = ChildResult{true, 0, 1};
    EXPECT_NO_THROW(console.runCommand("x"));
}

TEST(RunCommandInterpreter, WithoutComspecLpdashellBesideTheProgramIsUsed) {
    TempDir folder(false);
    const std::filesystem::path shell = folder.path() / "lpdashell";
    // The temporary stream creates the file and closes it within this statement. An empty file is
    // enough, because the scripted device never executes it.
    std::ofstream(shell) << "";
    // A variable that is set but empty must count as not set. The cast gives both list elements
    // the same type, without which the list's type could not be deduced.
    for (const char* comspec : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(comspec == nullptr ? "not set" : "empty");
        ComspecScope scope(comspec);
        ScriptedChildDevice device;
        Console console(device, Console::Options{folder.path()});
        console.runCommand("x");
        ASSERT_TRUE(device.argvSeen);
        EXPECT_EQ(device.argvSeen->at(0), shell.string());
    }
}

TEST(RunCommandInterpreter, NoInterpreterAtAllIsFailure5) {
    TempDir folder(false);
    ComspecScope scope(nullptr);
    ScriptedChildDevice device;
    Console console(device, Console::Options{folder.path()});
    EXPECT_EQ(failureOf([&] { console.runCommand("x"); }), 5);
    // The failure has to come from the search for an interpreter, before runChild is reached;
    // otherwise the arguments would have been recorded.
    EXPECT_FALSE(device.argvSeen) << "nothing started";
}

// With real processes ---------------------------------------------------------------------------

TEST(RunCommandProcess, LpdashellListsTheDataSetsAtTheCursor) {
    TempDir folder;
    // The names are relative, so the files land in the current folder, which is where the pattern
    // "*.dat" of the command is looked up.
    std::ofstream("EINS.DAT") << "x";
    std::ofstream("ZWEI.DAT") << "x";
    ComspecScope scope(nullptr);
    HeadlessDevice device;
    Console console(device, Console::Options{LPDA_BIN_DIR});
    console.clearScreen();
    console.enterGraphicsMode();
    // The listing starts at the cursor, so the two names take rows 3 and 4 and the line end after
    // the second leaves the cursor in row 5.
    console.moveCursor(3, 1);
    console.runCommand("DIR/b/O:N *.dat");
    const ScreenReader screen(console);
    EXPECT_TRUE(screen.shows(3, 1, "EINS.DAT", 15)) << screen.dump();
    EXPECT_TRUE(screen.shows(4, 1, "ZWEI.DAT", 15)) << screen.dump();
    EXPECT_EQ(console.cursorRow(), 5);
}

TEST(RunCommandProcess, AnInterpreterThatCannotStartFails) {
    TempDir folder(false);
    // The codes match those of the errno table above, this time with errors reported by the
    // system: a missing path gives ENOENT and so 53, executing a folder gives EACCES and so 70.
    const struct {
        std::filesystem::path comspec;
        int code;
    } cases[] = {
        {folder.path() / "missing", 53}, {folder.path(), 70},  // a folder cannot be run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comspec);
        ComspecScope scope(c.comspec.c_str());
        HeadlessDevice device;
        Console console(device);
        EXPECT_EQ(failureOf([&] { console.runCommand("x"); }), c.code);
    }
}

}  // namespace
}  // namespace lpda::testing
