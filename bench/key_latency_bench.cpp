// Key-down to the next present in the real window. A console waits in lineInput on the SDL
// device; another thread pushes a key into SDL's event queue (key-down "a", its text, key-up,
// as the X11 driver queues a typed key) and notes the time; the device notes when present()
// is called for the echo, and when that picture is on the window (converted, scaled and
// sent: the device draws it as the console waits again). The X server's own input path is
// not part of it. Goal: key-down to present done under 2 ms at scale 1.
//
//   key_latency_bench [keys]      with DISPLAY set, e.g. by bench/window_benchmarks.sh
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "platform/sdl_device.h"

namespace {

using Clock = std::chrono::steady_clock;

/// The SDL device, noting every present.
class TimedDevice : public lpda::SdlDevice {
  public:
    struct Present {
        Clock::time_point called;
        Clock::time_point returned;  // the picture on the window
        bool shown = false;
    };

    TimedDevice() {
        setShownHook([this] {
            {
                const std::lock_guard lock(mutex_);
                if (presents_.empty() || presents_.back().shown) {
                    return;  // a redraw of the window, not a new picture
                }
                presents_.back().returned = Clock::now();
                presents_.back().shown = true;
            }
            presented_.notify_all();
        });
    }

    void present(const lpda::FrameView& frame, const lpda::Palette& palette) override {
        const auto called = Clock::now();
        SdlDevice::present(frame, palette);
        const std::lock_guard lock(mutex_);
        if (!presents_.empty() && !presents_.back().shown) {
            presents_.back().called = called;  // replaced before it was drawn
        } else {
            presents_.push_back({called, called, false});
        }
    }

    std::size_t presentCount() {
        const std::lock_guard lock(mutex_);
        return presents_.size() - (!presents_.empty() && !presents_.back().shown ? 1 : 0);
    }

    /// Waits until there are more than `count` pictures shown and returns the next one.
    Present presentAfter(std::size_t count) {
        std::unique_lock lock(mutex_);
        presented_.wait(lock, [&] { return presents_.size() > count && presents_[count].shown; });
        return presents_[count];
    }

  private:
    std::mutex mutex_;
    std::condition_variable presented_;
    std::vector<Present> presents_;
};

/// Key-down, its text and key-up in one go, as one typed key arrives.
void pushKey(SDL_Scancode scancode, SDL_Keycode symbol, const char* text) {
    std::vector<SDL_Event> events;
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = scancode;
    down.key.keysym.sym = symbol;
    events.push_back(down);
    if (text != nullptr) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        SDL_strlcpy(typed.text.text, text, sizeof(typed.text.text));
        events.push_back(typed);
    }
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    events.push_back(up);
    SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_ADDEVENT, 0, 0);
}

struct Latencies {
    std::vector<double> toCall;
    std::vector<double> toReturn;
};

/// Types `keys` letters, an Enter after every 60 (not timed), then closes the window.
Latencies typeAndTime(TimedDevice& device, int keys) {
    Latencies measured;
    constexpr int keysPerLine = 60;
    std::size_t count = 0;
    device.presentAfter(0);
    for (int i = 0; i < keys; ++i) {
        // The console presents, then waits: let it settle in its wait first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = device.presentCount();
        const auto sent = Clock::now();
        pushKey(SDL_SCANCODE_A, SDLK_a, "a");
        const TimedDevice::Present echo = device.presentAfter(count);
        measured.toCall.push_back(
            std::chrono::duration<double, std::micro>(echo.called - sent).count());
        measured.toReturn.push_back(
            std::chrono::duration<double, std::micro>(echo.returned - sent).count());
        if ((i + 1) % keysPerLine == 0) {
            count = device.presentCount();
            pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr);
            device.presentAfter(count);
        }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return measured;
}

double report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        return samples[static_cast<std::size_t>(fraction *
                                                static_cast<double>(samples.size() - 1))];
    };
    std::printf("  %-28s median %8.1f us   p90 %8.1f   min %8.1f   max %8.1f\n", what, at(0.5),
                at(0.9), samples.front(), samples.back());
    return at(0.5);
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    try {
        TimedDevice device;
        lpda::Console console(device);
        console.clearScreen();
        console.enterGraphicsMode();
        console.moveCursor(1, 1);

        Latencies measured;
        std::thread typist([&] { measured = typeAndTime(device, keys); });
        try {
            for (;;) {
                console.lineInput();
            }
        } catch (const lpda::ProgramEnd&) {
            // The window was closed after the last key.
        }
        typist.join();

        std::printf("key-down to present, %d keys, window scale %d\n", keys,
                    device.viewport().scale);
        report("key-down to present() call", measured.toCall);
        const double doneUs = report("key-down to present done", measured.toReturn);
        std::printf("  key-down to present done: median %.2f ms  goal < 2 ms: %s\n", doneUs / 1000,
                    doneUs < 2000 ? "meets the goal" : "MISSES the goal");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "key_latency_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
