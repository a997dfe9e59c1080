// The gain diagram: the chart program run through the real command interpreter, what is left
// on the screen afterwards, and an interpreter that cannot be started.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless_device.h"
#include "info/info.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lpda::testing::ScreenReader;

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        apply(value);
    }
    ~ScopedEnvironment() { apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

// Keeps what each child was started with and what the console showed when it had ended,
// before the gain diagram cleared it.
class RecordingDevice : public lpda::HeadlessDevice {
  public:
    struct Run {
        std::vector<std::string> argv;
        bool started = false;
        std::string firstRowAfterwards;  // UTF-8
    };

    lpda::ChildResult runChild(const std::vector<std::string>& argv,
                               const lpda::ChildOutput& onOutput) override {
        const lpda::ChildResult result = HeadlessDevice::runChild(argv, onOutput);
        Run run{argv, result.started, {}};
        if (console != nullptr) {
            run.firstRowAfterwards = ScreenReader(*console).row(1);
        }
        runs.push_back(run);
        return result;
    }

    const lpda::Console* console = nullptr;
    std::vector<Run> runs;
};

// A program folder holding the real lpdashell and, when asked, a stand-in chart program; the
// search path leads nowhere else, so no other kurvbild can be found.
class GainDiagram : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(programs());
        fs::create_directory(folder.path() / "empty");
        fs::copy_file(fs::path(LPDA_BIN_DIR) / "lpdashell", programs() / "lpdashell");
        device.console = &console;
    }

    fs::path programs() const { return folder.path() / "bin"; }

    void addChartProgram(const std::string& script) {
        const fs::path chart = programs() / "kurvbild";
        std::ofstream(chart) << script;
        fs::permissions(chart, fs::perms::owner_all, fs::perm_options::add);
    }

    // Where the result screen leaves the console before the menu runs the diagram.
    void showSomeResultScreen() {
        console.clearScreen();
        console.enterGraphicsMode();
        console.setColours(3, 0);
        console.moveCursor(20, 10);
        console.printText("Boom");
        console.fillBox(100, 100, 200, 120, 12);
    }

    bool screenIsBlank() const {
        const lpda::FrameView frame = console.frame();
        return std::all_of(frame.pixels.begin(), frame.pixels.end(),
                           [](std::uint8_t colour) { return colour == 0; });
    }

    lpda::testing::TempDir folder{false};
    ScopedEnvironment comspec{"COMSPEC", std::nullopt};
    ScopedEnvironment path{"PATH", (folder.path() / "empty").string()};
    RecordingDevice device;
    lpda::Console console{device, lpda::Console::Options{.programDirectory = programs()}};
};

TEST_F(GainDiagram, MissingChartProgramIsReportedByTheShellAndClearedAtOnce) {
    showSomeResultScreen();
    lpda::showGainDiagram(console);

    ASSERT_EQ(device.runs.size(), 1u);
    const RecordingDevice::Run& run = device.runs.front();
    EXPECT_EQ(run.argv,
              (std::vector<std::string>{(programs() / "lpdashell").string(), "/C", "kurvbild"}));
    EXPECT_TRUE(run.started);
    // The result screen was cleared first, so the message stands at the top left.
    EXPECT_EQ(run.firstRowAfterwards.rfind("Bad command or file name", 0), 0u)
        << run.firstRowAfterwards;

    EXPECT_EQ(console.mode(), lpda::ScreenMode::text);
    EXPECT_EQ(console.foregroundColour(), 7);
    EXPECT_TRUE(screenIsBlank());
}

TEST_F(GainDiagram, EveryChoiceRunsTheChartAgainWhateverItsExitStatus) {
    addChartProgram("#!/bin/sh\nprintf 'chart shown'\nexit 3\n");
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE("time " + std::to_string(time));
        showSomeResultScreen();
        lpda::showGainDiagram(console);
        ASSERT_EQ(device.runs.size(), static_cast<std::size_t>(time));
        EXPECT_EQ(device.runs.back().firstRowAfterwards.rfind("chart shown", 0), 0u)
            << device.runs.back().firstRowAfterwards;
        // Text mode now, so the result screen's switch to graphics mode is a real one.
        EXPECT_EQ(console.mode(), lpda::ScreenMode::text);
        EXPECT_TRUE(screenIsBlank());
    }
}

struct UnstartableShell {
    const char* name;
    bool comspecToMissingFile;
    bool lpdashellPresent;
    int code;  // 0: whatever the system's error maps to
};

void PrintTo(const UnstartableShell& shell, std::ostream* out) {
    *out << shell.name;
}

class GainDiagramWithoutShell : public GainDiagram,
                                public ::testing::WithParamInterface<UnstartableShell> {};

TEST_P(GainDiagramWithoutShell, IsARunTimeFailure) {
    if (!GetParam().lpdashellPresent) {
        fs::remove(programs() / "lpdashell");
    }
    std::optional<ScopedEnvironment> missing;
    if (GetParam().comspecToMissingFile) {
        missing.emplace("COMSPEC", (folder.path() / "no-such-shell").string());
    }
    showSomeResultScreen();
    try {
        lpda::showGainDiagram(console);
        ADD_FAILURE() << "no failure";
    } catch (const lpda::Failure& failure) {
        if (GetParam().code != 0) {
            EXPECT_EQ(failure.code, GetParam().code);
        } else {
            EXPECT_NE(failure.code, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GainDiagram, GainDiagramWithoutShell,
                         ::testing::Values(UnstartableShell{"ComspecNamesAMissingFile", true, true,
                                                            0},
                                           UnstartableShell{"NoComspecAndNoLpdashell", false, false,
                                                            lpda::failure_code::illegalCall}),
                         [](const ::testing::TestParamInfo<UnstartableShell>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
