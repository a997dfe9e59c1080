// Process start to the first frame on the screen, for lpdacalc and for floor_sdl (the least
// an SDL2 program does before its first frame), side by side under one X server.
//
// A run starts the program and reads the X server's root window over and over until a pixel
// of the title's light magenta (0xFF55FF) shows: that is the moment the first frame with
// content reached the screen, measured from just before the fork. The program is then
// closed (SIGTERM, which SDL turns into a quit) and the screen watched until it is black
// again. The two programs take turns, the first run of each is thrown away (cold caches),
// and the medians are compared.
//
//   startup_bench [runs]      with DISPLAY set, e.g. by bench/window_benchmarks.sh
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned long titleColour = 0xFF55FF;
constexpr auto giveUpAfter = std::chrono::seconds(30);

/// Reads the root window of the display and tells whether the title's colour is on it.
class ScreenWatcher {
  public:
    ScreenWatcher() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            throw std::runtime_error("no X display: set DISPLAY (run under Xvfb)");
        }
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
    }
    ~ScreenWatcher() { XCloseDisplay(display_); }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    bool showsTitleColour() {
        XImage* image = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw std::runtime_error("cannot read the screen");
        }
        bool found = false;
        if (image->bits_per_pixel == 32) {
            // The usual layout of a true-colour screen: one 32-bit word a pixel, 0x00RRGGBB.
            for (int y = 0; y < height_ && !found; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(
                    image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
                found = std::find_if(row, row + width_, [](std::uint32_t pixel) {
                            return (pixel & 0xFFFFFFu) == titleColour;
                        }) != row + width_;
            }
        } else {
            for (int y = 0; y < height_ && !found; ++y) {
                for (int x = 0; x < width_ && !found; ++x) {
                    found = (XGetPixel(image, x, y) & 0xFFFFFFul) == titleColour;
                }
            }
        }
        XDestroyImage(image);
        return found;
    }

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    Display* display_;
    Window root_;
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
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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

/// Milliseconds from the start to the title colour on the screen; nothing if it never came.
std::optional<double> timeToFirstFrame(ScreenWatcher& screen, const fs::path& program,
                                       const fs::path& folder) {
    const auto started = Clock::now();
    const pid_t child = start(program, folder);
    std::optional<double> milliseconds;
    while (Clock::now() - started < giveUpAfter) {
        if (screen.showsTitleColour()) {
            milliseconds =
                std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return std::nullopt;  // ended without showing anything
        }
    }
    stop(child);
    const auto gone = Clock::now() + std::chrono::seconds(5);
    while (screen.showsTitleColour() && Clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return milliseconds;
}

struct Summary {
    double median = 0;
    double low = 0;
    double high = 0;
};

Summary summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {median, samples.front(), samples.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    try {
        ScreenWatcher screen;
        if (screen.showsTitleColour()) {
            std::fprintf(stderr, "startup_bench: the screen shows the title colour already\n");
            return 1;
        }
        // The resolution of the method: how long one look at the screen takes.
        constexpr int looks = 50;
        const auto looking = Clock::now();
        for (int i = 0; i < looks; ++i) {
            screen.showsTitleColour();
        }
        const double lookMs =
            std::chrono::duration<double, std::milli>(Clock::now() - looking).count() / looks;

        const DataFolder folder;
        const fs::path bin = LPDA_BIN_DIR;
        struct Program {
            const char* name;
            fs::path path;
            std::vector<double> samples;
        };
        std::vector<Program> programs = {{"lpdacalc", bin / "lpdacalc", {}},
                                         {"floor_sdl", bin / "floor_sdl", {}}};
        for (int run = 0; run <= runs; ++run) {
            // Taking turns, each starting first every other time.
            for (int turn = 0; turn < 2; ++turn) {
                Program& program = programs[static_cast<std::size_t>((run + turn) % 2)];
                const std::optional<double> ms =
                    timeToFirstFrame(screen, program.path, folder.path());
                if (!ms) {
                    std::fprintf(stderr, "startup_bench: %s showed no first frame\n", program.name);
                    return 1;
                }
                if (run > 0) {
                    program.samples.push_back(*ms);
                }
            }
        }
        std::printf("start to first frame, %d runs each, screen %dx%d, one look at it %.2f ms\n",
                    runs, screen.width(), screen.height(), lookMs);
        for (const Program& program : programs) {
            const Summary s = summarise(program.samples);
            std::printf("  %-10s median %7.1f ms   (min %.1f, max %.1f)\n", program.name, s.median,
                        s.low, s.high);
        }
        const double ratio =
            summarise(programs[0].samples).median / summarise(programs[1].samples).median;
        std::printf("  ratio lpdacalc / floor_sdl: %.2f\n", ratio);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
