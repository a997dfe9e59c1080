// The console running its command lines through the interpreter, as the load dialog does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/headless_device.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;

/// Sets COMSPEC (or removes it) for one test, and puts the old value back.
class ScopedComspec {
  public:
    explicit ScopedComspec(const std::optional<std::string>& value) {
        // The value is copied into a string here because the pointer from getenv may no longer be
        // valid once setenv or unsetenv has run.
        if (const char* old = ::getenv("COMSPEC")) {
            old_ = old;
        }
        if (value) {
            ::setenv("COMSPEC", value->c_str(), 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    ~ScopedComspec() {
        // An empty old_ means COMSPEC was not set before, so it is removed again. A variable that
        // was set but empty comes back as an empty one.
        if (old_) {
            ::setenv("COMSPEC", old_->c_str(), 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    // A copy would put the old value back a second time, perhaps over a later setting.
    ScopedComspec(const ScopedComspec&) = delete;
    ScopedComspec& operator=(const ScopedComspec&) = delete;

  private:
    std::optional<std::string> old_;
};

class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Upper-cased, the three data sets sort as A, B, Z; by their plain bytes Z.Dat would come
        // before b.DAT. c.txt is there to be left out by the pattern *.dat.
        for (const char* name : {"b.DAT", "A.dat", "c.txt", "Z.Dat"}) {
            std::ofstream(folder_.path() / name) << "n\r\n";
        }
        console_.clearScreen();
        console_.enterGraphicsMode();
    }
    testing::TempDir folder_;
    HeadlessDevice device_;
    // Declared after device_, which it is given, so the device is built first and destroyed last.
    Console console_{device_, Console::Options{.programDirectory = LPDA_BIN_DIR}};
};

TEST_F(RunCommand, TheListingIsPrintedAtTheCursorWhicheverInterpreterRunsIt) {
    struct Case {
        const char* name;
        std::optional<std::string> comspec;
    };
    const Case cases[] = {
        {"COMSPEC not set: lpdashell of the program folder", std::nullopt},
        {"COMSPEC empty: the same", std::string()},
        {"COMSPEC naming lpdashell", std::string(LPDA_BIN_DIR) + "/lpdashell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the old COMSPEC is back before the next case sets its
        // own.
        ScopedComspec comspec(c.comspec);
        console_.clearScreen();
        console_.moveCursor(3, 1);
        console_.runCommand("DIR/b/O:N *.dat");
        const lpda::testing::ScreenReader screen(console_);
        EXPECT_TRUE(screen.shows(3, 1, "A.dat ", 15));
        EXPECT_TRUE(screen.shows(4, 1, "b.DAT ", 15));
        EXPECT_TRUE(screen.shows(5, 1, "Z.Dat ", 15));
        EXPECT_EQ(screen.row(6), std::string(80, ' '));
        // Three names from row 3 fill rows 3 to 5, and the line end after the last one takes the
        // cursor to row 6.
        EXPECT_EQ(console_.cursorRow(), 6);
        EXPECT_EQ(console_.cursorColumn(), 1);
    }
}

TEST_F(RunCommand, TheListingStartsAtTheCursorColumnInTheForegroundColour) {
    ScopedComspec comspec(std::nullopt);
    console_.moveCursor(10, 30);
    console_.setColours(14);
    console_.runCommand("DIR/b/O:N *.dat");
    const lpda::testing::ScreenReader screen(console_);
    // Just the first name starts at column 30; each line end returns the cursor to column 1.
    EXPECT_TRUE(screen.shows(10, 30, "A.dat", 14));
    EXPECT_TRUE(screen.shows(11, 1, "b.DAT", 14));
    EXPECT_TRUE(screen.shows(12, 1, "Z.Dat", 14));
}

TEST_F(RunCommand, AListingReachingRow30ScrollsTheScreen) {
    ScopedComspec comspec(std::nullopt);
    console_.moveCursor(1, 1);
    console_.printText("top");
    console_.moveCursor(29, 1);
    // A.dat goes on row 29 and b.DAT on row 30, whose line end scrolls everything up by one. Z.Dat
    // then goes on row 30 and scrolls once more, which leaves the names on rows 27 to 29.
    console_.runCommand("DIR/b/O:N *.dat");
    const lpda::testing::ScreenReader screen(console_);
    EXPECT_EQ(screen.row(1), std::string(80, ' '));  // "top" went up and out
    EXPECT_TRUE(screen.shows(27, 1, "A.dat", 15));
    EXPECT_TRUE(screen.shows(28, 1, "b.DAT", 15));
    EXPECT_TRUE(screen.shows(29, 1, "Z.Dat", 15));
    EXPECT_EQ(screen.row(30), std::string(80, ' '));
    EXPECT_EQ(console_.cursorRow(), 30);
}

TEST_F(RunCommand, NoDataSetPrintsFileNotFound) {
    ScopedComspec comspec(std::nullopt);
    for (const char* name : {"b.DAT", "A.dat", "Z.Dat"}) {
        fs::remove(folder_.path() / name);
    }
    console_.moveCursor(5, 1);
    // lpdashell ends with status 1 when nothing matches, yet runCommand raises no Failure for it:
    // its message is simply printed like a listing.
    console_.runCommand("DIR/b/O:N *.dat");
    EXPECT_TRUE(lpda::testing::ScreenReader(console_).shows(5, 1, "File Not Found ", 15));
}

TEST_F(RunCommand, AnInterpreterThatIsNotThereIsFailure53) {
    ScopedComspec comspec((folder_.path() / "no" / "such" / "interpreter").string());
    console_.moveCursor(5, 1);
    try {
        console_.runCommand("DIR/b/O:N *.dat");
        // Without this line a runCommand that returned normally would go unnoticed here.
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, 53);
    }
    EXPECT_EQ(lpda::testing::ScreenReader(console_).row(5), std::string(80, ' '));
}

}  // namespace
}  // namespace lpda
