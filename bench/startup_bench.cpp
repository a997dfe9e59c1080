// Process start to a ready screen, for lpdacalc and kurvbild against floor_sdl (the least an
// SDL2 program does to show one frame), side by side under one X server.
//
// A run starts the program and reads its 640 x 480 on the screen (every window here opens
// centred, at scale 1, with no window manager) over and over until the screen is ready:
//   lpdacalc: the load dialog waiting for its answer, i.e. the title's light magenta and the
//             white cursor cell after the prompt (title, listing and prompt presented);
//   kurvbild: its chart shown (at least 2000 white pixels).
// floor_sdl's one frame carries both. At that moment the program's peak resident memory is
// read (VmHWM). The screen is read through shared memory (MIT-SHM) where the server offers
// it, and looks are 0.5 ms apart, so that the X server the program needs is hardly kept busy
// by the looking: read through the socket, a look held the server for about 2.6 ms, and every
// round trip of the program watched could wait for one. The program is then closed (SIGTERM,
// which SDL turns into a quit) and the screen watched until it is black again. Program and
// floor take turns, the first pair is thrown away (cold caches, and kurvbild keeps its chart
// then), and the median of the pairs' ratios is compared with the goal. kurvbild's first
// start, before any chart is kept, is measured too, for what it is. The start of the video
// driver varies by tens of milliseconds on a loaded machine: take many pairs.
//
//   startup_bench [pairs]      default 41; with DISPLAY set, e.g. by bench/window_benchmarks.sh
//
// With STARTUP_WINE_BIN naming the Windows build's bin folder, lpdacalc.exe and floor_sdl.exe
// (cross-built the same way) are started through wine instead, for the load dialog alone
// (bench/windows_bench.sh); the memory of a wine process is not compared.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t titleColour = 0xFF55FF;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr int areaWidth = 640;
constexpr int areaHeight = 480;
constexpr auto giveUpAfter = std::chrono::seconds(30);
constexpr auto lookPause = std::chrono::microseconds(500);

/// The 640 x 480 area of a centred window, as 0xRRGGBB.
class Area {
  public:
    Area(const XImage* image) : image_(image) {}
    std::uint32_t at(int x, int y) const {
        if (image_->bits_per_pixel == 32) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image_->data + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line);
            return row[x] & 0xFFFFFFu;
        }
        return static_cast<std::uint32_t>(XGetPixel(const_cast<XImage*>(image_), x, y) &
                                          0xFFFFFFul);
    }

  private:
    const XImage* image_;
};

using Ready = bool (*)(const Area&);

bool loadDialogWaiting(const Area& area) {
    // A stroke of the first title letter (row 2, column 24), and the prompt's cursor cell
    // (row 19, column 54) inverted to white.
    if (area.at(186, 20) != titleColour) {
        return false;
    }
    for (int y = 288; y < 304; ++y) {
        for (int x = 424; x < 432; ++x) {
            if (area.at(x, y) != white) {
                return false;
            }
        }
    }
    return true;
}

bool chartShown(const Area& area) {
    int count = 0;
    for (int y = 0; y < areaHeight; ++y) {
        for (int x = 0; x < areaWidth; ++x) {
            count += area.at(x, y) == white ? 1 : 0;
        }
    }
    return count >= 2000;
}

bool anythingShown(const Area& area) {
    for (int y = 0; y < areaHeight; y += 2) {
        for (int x = 0; x < areaWidth; x += 2) {
            if (area.at(x, y) != 0) {
                return true;
            }
        }
    }
    return false;
}

/// Reads the area where a centred 640 x 480 window stands.
class ScreenWatcher {
  public:
    ScreenWatcher() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            throw std::runtime_error("no X display: set DISPLAY (run under Xvfb)");
        }
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        if (width_ < areaWidth || height_ < areaHeight) {
            throw std::runtime_error("the screen is smaller than 640 x 480");
        }
        attachSharedImage();
    }
    ~ScreenWatcher() {
        if (image_ != nullptr) {
            XShmDetach(display_, &segment_);
            XDestroyImage(image_);
            ::shmdt(segment_.shmaddr);
        }
        XCloseDisplay(display_);
    }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    bool shows(Ready ready) {
        const int x = (width_ - areaWidth) / 2;
        const int y = (height_ - areaHeight) / 2;
        if (image_ != nullptr) {
            if (XShmGetImage(display_, root_, image_, x, y, AllPlanes) == 0) {
                throw std::runtime_error("cannot read the screen");
            }
            return ready(Area(image_));
        }
        XImage* image = XGetImage(display_, root_, x, y, areaWidth, areaHeight, AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw std::runtime_error("cannot read the screen");
        }
        const bool found = ready(Area(image));
        XDestroyImage(image);
        return found;
    }

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    /// With MIT-SHM the server copies the area into memory shared with us: a look then
    /// costs the server a copy of 1.2 MB instead of sending it through the socket, so the
    /// program watched, which needs the same server, is hardly held up by the looking.
    void attachSharedImage() {
        if (XShmQueryExtension(display_) == False) {
            return;
        }
        const int screen = DefaultScreen(display_);
        XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                        static_cast<unsigned>(DefaultDepth(display_, screen)),
                                        ZPixmap, nullptr, &segment_, areaWidth, areaHeight);
        if (image == nullptr) {
            return;
        }
        segment_.shmid =
            ::shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                     IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            XDestroyImage(image);
            return;
        }
        segment_.shmaddr = image->data = static_cast<char*>(::shmat(segment_.shmid, nullptr, 0));
        ::shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        segment_.readOnly = False;
        if (segment_.shmaddr == reinterpret_cast<char*>(-1) ||
            XShmAttach(display_, &segment_) == False) {
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        XSync(display_, False);
        image_ = image;
    }

    Display* display_;
    Window root_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    int width_ = 0;
    int height_ = 0;
};

/// A data folder with the sample data set, for lpdacalc to start in.
class DataFolder {
  public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a data folder");
        }
        path_ = pattern;
        std::ofstream(path_ / "INI.DAT", std::ios::binary)
            << "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

/// The Windows build's bin folder when the programs run under wine; nothing otherwise.
const char* wineBin() {
    const char* folder = ::getenv("STARTUP_WINE_BIN");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

pid_t start(const fs::path& program, const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::unsetenv("COMSPEC");  // lpdacalc uses the lpdashell beside it
        // Centred at scale 1, as the floor.
        ::unsetenv("SDL_VIDEO_WINDOW_POS");
        ::unsetenv("LPDA_WINDOW_SCALE");
        ::unsetenv("LPDA_FULLSCREEN");
        // kurvbild keeps its chart here; the first, uncounted pair fills it.
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        if (wineBin() != nullptr) {
            ::execlp("wine", "wine", program.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    if (child < 0) {
        throw std::runtime_error("cannot start " + program.string());
    }
    return child;
}

/// Closes the program as a window manager would, and makes sure it is gone.
void stop(pid_t child) {
    ::kill(child, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// The peak resident memory of a running process, in MiB.
double peakMiB(pid_t child) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Sample {
    double milliseconds = 0;
    double peakMiB = 0;
};

/// From the start to the ready screen; nothing if it never came.
std::optional<Sample> timeToReady(ScreenWatcher& screen, const fs::path& program,
                                  const fs::path& folder, Ready ready) {
    const auto started = Clock::now();
    const pid_t child = start(program, folder);
    std::optional<Sample> sample;
    while (Clock::now() - started < giveUpAfter) {
        if (screen.shows(ready)) {
            const auto seen = Clock::now();
            sample = Sample{std::chrono::duration<double, std::milli>(seen - started).count(),
                            peakMiB(child)};
            break;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return std::nullopt;  // ended without showing anything
        }
        // A breath between looks: the X server, which the program needs too, is not kept
        // busy by the looking alone.
        std::this_thread::sleep_for(lookPause);
    }
    stop(child);
    const auto gone = Clock::now() + std::chrono::seconds(5);
    while (screen.shows(anythingShown) && Clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sample;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

struct Comparison {
    const char* what;
    const char* program;
    Ready ready;
    double timeGoal;           // 0: none, the figure is shown for what it is
    double memoryGoal;         // 0: not compared
    bool nothingKept = false;  // kurvbild's kept chart removed before each start
};

std::string verdict(double ratio, double goal) {
    if (goal <= 0) {
        return "(no goal)";
    }
    char text[64];
    std::snprintf(text, sizeof text, "goal <= %.2f: %s", goal,
                  ratio <= goal ? "meets the goal" : "MISSES the goal");
    return text;
}

/// Runs program and floor in turns and prints the medians and the ratios beside the goals.
bool compare(ScreenWatcher& screen, const fs::path& bin, const fs::path& folder,
             const Comparison& comparison, int runs) {
    std::vector<double> times[2];
    std::vector<double> memories[2];
    std::vector<double> timeRatios;
    std::vector<double> memoryRatios;
    const std::string suffix = wineBin() != nullptr ? ".exe" : "";
    const fs::path programs[2] = {bin / (comparison.program + suffix),
                                  bin / ("floor_sdl" + suffix)};
    for (int run = 0; run <= runs; ++run) {
        Sample pair[2];
        // Taking turns, each starting first every other time.
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (run + turn) % 2;
            if (comparison.nothingKept) {
                std::error_code ignored;
                fs::remove_all(folder / "cache", ignored);
            }
            const std::optional<Sample> sample =
                timeToReady(screen, programs[which], folder, comparison.ready);
            if (!sample) {
                std::fprintf(stderr, "startup_bench: %s showed no ready screen\n",
                             programs[which].filename().c_str());
                return false;
            }
            pair[which] = *sample;
        }
        if (run == 0) {
            continue;
        }
        for (int which = 0; which < 2; ++which) {
            times[which].push_back(pair[which].milliseconds);
            memories[which].push_back(pair[which].peakMiB);
        }
        timeRatios.push_back(pair[0].milliseconds / pair[1].milliseconds);
        memoryRatios.push_back(pair[0].peakMiB / pair[1].peakMiB);
    }
    const double timeRatio = median(timeRatios);
    std::printf("%s, %d pairs\n", comparison.what, runs);
    std::printf(
        "  time    %-9s median %6.1f ms (min %.1f, max %.1f)   floor_sdl %6.1f ms   "
        "ratio %.2f  %s\n",
        comparison.program, median(times[0]), *std::min_element(times[0].begin(), times[0].end()),
        *std::max_element(times[0].begin(), times[0].end()), median(times[1]), timeRatio,
        verdict(timeRatio, comparison.timeGoal).c_str());
    if (comparison.memoryGoal > 0) {
        const double memoryRatio = median(memoryRatios);
        std::printf("  peak memory %-9s %6.1f MiB   floor_sdl %6.1f MiB   ratio %.2f  %s\n",
                    comparison.program, median(memories[0]), median(memories[1]), memoryRatio,
                    verdict(memoryRatio, comparison.memoryGoal).c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    try {
        ScreenWatcher screen;
        if (screen.shows(anythingShown)) {
            std::fprintf(stderr, "startup_bench: the screen is not black\n");
            return 1;
        }
        // The resolution of the method: how long one look at the screen takes.
        constexpr int looks = 50;
        const auto looking = Clock::now();
        for (int i = 0; i < looks; ++i) {
            screen.shows(chartShown);
        }
        const double lookMs =
            std::chrono::duration<double, std::milli>(Clock::now() - looking).count() / looks;
        std::printf("start to a ready screen, screen %dx%d, one look at it %.2f ms\n",
                    screen.width(), screen.height(), lookMs);

        const DataFolder folder;
        const fs::path bin = wineBin() != nullptr ? fs::path(wineBin()) : fs::path(LPDA_BIN_DIR);
        const Comparison underWine[] = {
            {"under wine: start to the load dialog waiting for its answer", "lpdacalc",
             loadDialogWaiting, 1.20, 0},
        };
        const Comparison comparisons[] = {
            {"start to the load dialog waiting for its answer", "lpdacalc", loadDialogWaiting, 1.10,
             1.20},
            {"kurvbild: start to its chart shown", "kurvbild", chartShown, 1.20, 0},
            // The first start after installing or a font change draws the chart and keeps it.
            {"kurvbild: first start, no chart kept yet", "kurvbild", chartShown, 0, 0, true},
        };
        for (const Comparison& comparison :
             wineBin() != nullptr ? std::span<const Comparison>(underWine) : comparisons) {
            if (!compare(screen, bin, folder.path(), comparison, runs)) {
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
