// The Windows programs as a user meets them, driven from Linux: lpdacalc.exe under wine in a
// window of a virtual X display, read back through the same harness as the Linux build, and
// lpda.exe's report compared with the Linux lpda's. tools/windows-check runs it on a display
// of its own with the wine server started, naming the programs in the environment:
//   LPDA_WINE_BUILD_BIN  the build's bin folder (lpdacalc.exe)
//   LPDA_WINE_INSTALLED  the installed bin folder (lpdacalc.exe, lpda.exe, nec2c.exe)
//   LPDA_LINUX_LPDA      the Linux lpda, for the comparison
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/e2e/expected_screens.h"
#include "tests/e2e/running_program.h"
#include "tests/e2e/x_display.h"
#include "tests/support/screen_reader.h"
#include "tests/support/temp_dir.h"

namespace lpda::e2e {
namespace {

namespace fs = std::filesystem;
using lpda::testing::ScreenReader;
using lpda::testing::TempDir;
using namespace std::chrono_literals;

// A first start under wine loads its libraries from a cold cache: slower than on Linux.
constexpr auto screenPatience = 90s;

std::optional<fs::path> folderFromEnvironment(const char* name) {
    const char* value = ::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using ScreenTest = std::function<bool(const ScreenReader&)>;

ScreenTest showing(int row, int column, std::string text, int colour) {
    return [=](const ScreenReader& screen) {
        return static_cast<bool>(screen.shows(row, column, text, colour));
    };
}

/// The load dialog's texts as the Linux build shows them.
constexpr Shown loadDialog[] = {
    {7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13},
    {19, 24, "Filename (ohne Erweiterung) : ", 10},
};

class WindowsLpdacalc : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const auto why = whyNoDesktop()) {
            GTEST_SKIP() << *why;
        }
    }

    /// Starts the program through wine in `folder` and waits for its window.
    void start(const fs::path& program, const std::vector<std::string>& arguments,
               const fs::path& folder) {
        std::vector<std::string> command{"/usr/bin/env", "wine", program.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        program_.emplace(command, folder);
        const auto giveUp = std::chrono::steady_clock::now() + screenPatience;
        for (;;) {
            checkStillRunning("its window");
            // The window of the name, not of the process: wine's process behind the command
            // is not always the one that owns the window.
            if (auto window = desktop_.findWindow("lpdacalc")) {
                window_ = *window;
                return;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                throw E2eError("no window named lpdacalc appeared; " +
                               desktop_.describeWindows("lpdacalc"));
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    /// Pictures of the window until one passes `ready` and the next is the same.
    ScreenReader awaitScreen(std::string_view what, const ScreenTest& ready) {
        return desktop_.awaitSteadyScreen(
            window_, what, ready, [&] { checkStillRunning(what); }, screenPatience, 200ms);
    }

    void checkStillRunning(std::string_view awaited) {
        if (!program_->running()) {
            throw E2eError("lpdacalc.exe ended (" + describe(*program_->waitForExit(0ms)) +
                           ") while waiting for " + std::string(awaited) +
                           "; its standard error: \"" + program_->standardError() + "\"");
        }
    }

    ScreenReader awaitLoadDialog() {
        return awaitScreen("the load dialog's prompt",
                           showing(19, 24, "Filename (ohne Erweiterung) : ", 10));
    }

    void answer(std::string_view text) {
        if (!text.empty()) {
            desktop_.type(window_, text);
        }
        desktop_.press(window_, {"Return"});
    }

    std::string windowTitle() const {
        std::string title;
        runChildProcess({"/usr/bin/env", "timeout", "5", "xdotool", "getwindowname", window_},
                        [&](std::string_view bytes) { title.append(bytes); });
        while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) {
            title.pop_back();
        }
        return title;
    }

    TempDir scratch_{false};
    Desktop desktop_{scratch_.path()};
    std::optional<RunningProgram> program_;
    std::string window_;
};

// The build's lpdacalc.exe: its window's title and load dialog, and a typed key in the line.
TEST_F(WindowsLpdacalc, BuiltProgramShowsItsLoadDialogAndTakesTypedKeys) {
    const auto bin = folderFromEnvironment("LPDA_WINE_BUILD_BIN");
    if (!bin) {
        GTEST_SKIP() << "LPDA_WINE_BUILD_BIN names no build of the Windows programs";
    }
    TempDir data(false);
    std::ofstream(data.path() / "INI.DAT", std::ios::binary) << sampleDataSet;
    start(*bin / "lpdacalc.exe", {}, data.path());

    EXPECT_EQ(windowTitle(), "lpdacalc");
    const ScreenReader dialog = awaitLoadDialog();
    expectShows(dialog, loadDialog);
    // cmd.exe's DIR lists the data sets.
    EXPECT_NE(dialog.dump().find("INI.DAT"), std::string::npos) << dialog.dump();

    desktop_.type(window_, "xy");
    const ScreenReader typed = awaitScreen("the typed name", [](const ScreenReader& screen) {
        return screen.text(19, 54, 2) == "xy";
    });
    EXPECT_EQ(typed.text(19, 24, 32), "Filename (ohne Erweiterung) : xy");
}

// The installed lpdacalc as the Start menu starts it: the sample data set of its new data
// folder loaded, and the result screen the Linux build shows of it.
TEST_F(WindowsLpdacalc, InstalledProgramLoadsTheSampleAndShowsItsResult) {
    const auto installed = folderFromEnvironment("LPDA_WINE_INSTALLED");
    if (!installed) {
        GTEST_SKIP() << "LPDA_WINE_INSTALLED names no installed Windows programs";
    }
    start(*installed / "lpdacalc.exe", {"--data-folder"}, scratch_.path());

    EXPECT_EQ(windowTitle(), "lpdacalc");
    const ScreenReader dialog = awaitLoadDialog();
    expectShows(dialog, loadDialog);
    EXPECT_NE(dialog.dump().find("INI.DAT"), std::string::npos) << dialog.dump();
    answer("");
    awaitScreen("the input form", showing(24, 28, "Geladene Datei: - INI.dat -", 13));
    for (int field = 0; field < 5; ++field) {
        answer("");
    }
    const ScreenReader result =
        awaitScreen("the result screen", showing(12, 56, "Boomlänge =", 13));
    expectShows(result, singleBandResult);

    desktop_.press(window_, {"Return"});
    awaitScreen("the menu", showing(29, 4, "x = ENDE", 14));
    answer("x");
    const auto ending = program_->waitForExit(screenPatience);
    ASSERT_TRUE(ending) << "lpdacalc.exe did not end";
    EXPECT_EQ(*ending, (Ending{.signalled = false, .code = 0})) << describe(*ending);
    // Only read and stored unchanged: the sample as the installer put it there.
    if (const auto prefix = folderFromEnvironment("WINEPREFIX")) {
        for (const auto& user : fs::directory_iterator(*prefix / "drive_c/users")) {
            const fs::path sample = user.path() / "Documents/lpdacalc/INI.DAT";
            if (fs::exists(sample)) {
                EXPECT_EQ(fileBytes(sample), sampleDataSet);
            }
        }
    }
}

struct ProgramRun {
    ChildResult result;
    std::string output;
};

ProgramRun run(const std::vector<std::string>& argv) {
    ProgramRun outcome;
    outcome.result =
        runChildProcess(argv, [&](std::string_view bytes) { outcome.output.append(bytes); });
    return outcome;
}

/// The text with CR LF line ends made LF.
std::string withLineFeeds(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result += text[i];
        }
    }
    return result;
}

// The report of the sample data set, nec2c.exe beside lpda.exe: the same text as on Linux.
TEST(WindowsLpda, SimulatesAndSearchesAsTheLinuxBuildDoes) {
    const auto installed = folderFromEnvironment("LPDA_WINE_INSTALLED");
    const auto linuxLpda = folderFromEnvironment("LPDA_LINUX_LPDA");
    if (!installed || !linuxLpda) {
        GTEST_SKIP() << "LPDA_WINE_INSTALLED and LPDA_LINUX_LPDA name no programs";
    }
    TempDir folder;
    std::ofstream(folder.path() / "INI.DAT", std::ios::binary) << sampleDataSet;
    // The search runs several nec2c at once, each worker's one after the other in its folder.
    const std::vector<std::vector<std::string>> commands = {
        {"simulate", "ini"},
        {"optimise", "--lower", "144", "--upper", "146", "--grid", "3", "--starts", "1",
         "--evaluations", "12", "--jobs", "4"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> windows = {"/usr/bin/env", "wine",
                                            (*installed / "lpda.exe").string()};
        std::vector<std::string> linux = {linuxLpda->string()};
        windows.insert(windows.end(), command.begin(), command.end());
        linux.insert(linux.end(), command.begin(), command.end());
        const ProgramRun onWindows = run(windows);
        const ProgramRun onLinux = run(linux);
        ASSERT_TRUE(onWindows.result.started && onLinux.result.started) << command[0];
        EXPECT_EQ(onWindows.result.exitStatus, 0) << onWindows.output;
        EXPECT_EQ(onLinux.result.exitStatus, 0) << onLinux.output;
        EXPECT_NE(onLinux.output.find("MHz"), std::string::npos) << onLinux.output;
        EXPECT_EQ(withLineFeeds(onWindows.output), onLinux.output) << command[0];
    }
}

}  // namespace
}  // namespace lpda::e2e
