// The viewer as lpdacalc starts it: no arguments; without a display it ends at once, with one
// it shows the chart until a key and ends with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/kurvbild/chart_fixture.h"
#include "tests/kurvbild/program_runner.h"
#include "tests/support/temp_dir.h"

namespace kurvbild::testing {
namespace {

using namespace std::chrono_literals;

const std::string kKurvbild = std::string(LPDA_BIN_DIR) + "/kurvbild";

TEST(ViewerWithoutDisplay, EndsAtOnceWithStatus0) {
    // "dummy" and "offscreen" open no window anyone could see, and asked for they end it
    // without a word; an unknown driver fails to start, and without one SDL falls back to its
    // offscreen driver: both say why there is no chart.
    const struct {
        std::optional<std::string> driver;
        std::string says;
    } cases[] = {
        {"dummy", ""},
        {"offscreen", ""},
        {"no-such-driver", "kurvbild: no display to show the chart on: "},
        {std::nullopt, "kurvbild: no display (DISPLAY is not set)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver.value_or("SDL_VIDEODRIVER unset"));
        lpda::testing::TempDir folder;
        const ProgramResult run = runProgram({kKurvbild}, {{"SDL_VIDEODRIVER", c.driver},
                                                           {"DISPLAY", std::nullopt},
                                                           {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_EQ(run.exitStatus, std::optional<int>(0)) << "ended by itself, " << run.output;
        if (c.says.empty()) {
            EXPECT_EQ(run.output, "");
        } else {
            EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        }
    }
}

// A virtual X server of its own, on a display number it picks itself.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::filesystem::path& folder) {
        // The server writes its display number into the pipe's write end, which alone it
        // inherits.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, 0) != 0) {
            return;
        }
        const int writeEnd = fds[1];
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(writeEnd),
                                                 "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                        std::vector<EnvironmentChange>{}, folder / "xvfb.log");
        close(writeEnd);
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        eventually(
            [&] {
                if (poll(&readable, 1, 0) > 0) {
                    char buffer[16] = {};
                    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
                    if (got <= 0) {
                        return true;
                    }
                    number.append(buffer, static_cast<std::size_t>(got));
                }
                return number.find('\n') != std::string::npos;
            },
            30s);
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
            number.pop_back();
        }
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }

    const std::string& name() const { return display_; }

  private:
    std::optional<ChildProgram> server_;
    std::string display_;
};

std::optional<ChartPicture> screenshot(const std::string& display,
                                       const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "screen.gray";
    const ProgramResult run = runProgram({"import", "-display", display, "-window", "root", "-crop",
                                          "640x480+0+0", "-depth", "8", "gray:" + file.string()});
    if (run.exitStatus != std::optional<int>(0)) {
        return std::nullopt;
    }
    const std::string grey = readFile(file);
    if (grey.size() != 640u * 480u) {
        return std::nullopt;
    }
    ChartPicture picture(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (static_cast<unsigned char>(grey[static_cast<std::size_t>(y * 640 + x)]) >= 128) {
                picture.set(x, y);
            }
        }
    }
    return picture;
}

bool showsTopLeftOf(const ChartPicture& screen, const ChartPicture& chart) {
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (screen.at(x, y) != chart.at(x, y)) {
                return false;
            }
        }
    }
    return true;
}

class ViewerWindow : public ChartTest {
  protected:
    void SetUp() override {
        ChartTest::SetUp();
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!findOnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed: the real-window test needs Xvfb, "
                             << "xdotool and ImageMagick's import";
            }
        }
    }

    /// Starts the viewer on `display`, waits for the chart's top-left 640 x 480 in its window,
    /// then presses a key that ends it (after one that does not) and expects status 0.
    void showAndEnd(const std::string& display, const std::filesystem::path& folder) {
        // The X, GL and D-Bus libraries under a window keep memory to the end of the program;
        // under the address sanitizer only the window's own child skips the leak check for
        // them.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string sanitizerOptions =
            std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
        ChildProgram viewer({kKurvbild},
                            {{"ASAN_OPTIONS", sanitizerOptions},
                             {"DISPLAY", display},
                             {"SDL_VIDEODRIVER", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"LPDA_WINDOW_SCALE", "1"},
                             {"LPDA_FULLSCREEN", std::nullopt},
                             {"SDL_VIDEO_WINDOW_POS", "0,0"},
                             {"XDG_CACHE_HOME", (folder / "cache").string()}},
                            folder / "kurvbild.log");
        ASSERT_TRUE(viewer.started());
        const bool shown = eventually(
            [&] {
                const std::optional<ChartPicture> screen = screenshot(display, folder);
                return screen && showsTopLeftOf(*screen, chart());
            },
            60s);
        ASSERT_TRUE(shown) << "the window never showed the chart's top-left 640 x 480; "
                           << readFile(folder / "kurvbild.log");

        const std::vector<EnvironmentChange> onDisplay = {{"DISPLAY", display}};
        EXPECT_EQ(runProgram({"xdotool", "key", "shift"}, onDisplay).exitStatus,
                  std::optional<int>(0));
        EXPECT_EQ(runProgram({"xdotool", "key", "F1"}, onDisplay).exitStatus,
                  std::optional<int>(0));
        EXPECT_EQ(viewer.waitForExit(60s), std::optional<int>(0))
            << "did not end on the key; " << readFile(folder / "kurvbild.log");
    }
};

TEST_F(ViewerWindow, ShowsTheChartTopLeftUntilAKeyAndEndsWithStatus0) {
    lpda::testing::TempDir folder;
    VirtualDisplay display(folder.path());
    ASSERT_FALSE(display.name().empty())
        << "Xvfb did not start: " << readFile(folder.path() / "xvfb.log");
    showAndEnd(display.name(), folder.path());
}

TEST_F(ViewerWindow, ShowsTheKeptChartAgainAndDrawsADamagedOneAnew) {
    lpda::testing::TempDir folder;
    VirtualDisplay display(folder.path());
    ASSERT_FALSE(display.name().empty())
        << "Xvfb did not start: " << readFile(folder.path() / "xvfb.log");
    const std::filesystem::path kept = folder.path() / "cache" / "lpdacalc" / "kurvbild-chart";

    // A chart kept anew is a new file renamed into place: another inode.
    const auto inode = [&] {
        struct stat status {};
        return ::stat(kept.c_str(), &status) == 0 ? status.st_ino : 0;
    };

    showAndEnd(display.name(), folder.path());
    const std::string first = readFile(kept);
    ASSERT_FALSE(first.empty()) << "the first start kept no chart";
    const ino_t firstInode = inode();

    showAndEnd(display.name(), folder.path());
    EXPECT_EQ(inode(), firstInode) << "the kept chart was not used but drawn and kept again";

    std::string damaged = first;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << damaged;
    showAndEnd(display.name(), folder.path());
    EXPECT_NE(inode(), firstInode) << "the damaged chart was not replaced";
    EXPECT_EQ(readFile(kept), first) << "the chart kept anew differs from the first";
}

}  // namespace
}  // namespace kurvbild::testing
