// How fast the console draws and the window shows it, each against its floor in the same run:
//   a full 80 x 30 text screen (headless)      against a memset of the frame;
//   one present of a changed frame, at the window's scale, through the window surface and
//   through SDL's renderer, each against showing an already converted frame the same way;
//   the number texts, against snprintf of the same numbers (for watching, no goal).
// The window part needs a display (skipped without); its scale follows the screen: run it
// under Xvfb at 800x600 for scale 1 and at 1920x1080 for scale 2 (bench/window_benchmarks.sh).
//
//   console_bench [rounds]
#include <SDL.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/number_text.h"
#include "platform/sdl_device.h"

namespace {

std::string rowText(int row, int shift) {
    std::string text(lpda::columns, ' ');
    for (int column = 0; column < lpda::columns; ++column) {
        text[static_cast<std::size_t>(column)] =
            static_cast<char>(0x21 + (row * 7 + column + shift) % 0x5E);
    }
    return text;
}

/// 30 rows of 80 characters, each row one item.
void fillScreen(lpda::Console& console, int shift = 0) {
    for (int row = 1; row <= lpda::graphicsRows; ++row) {
        console.moveCursor(row, 1);
        console.printText(rowText(row, shift));
    }
}

bool textScreen(int rounds) {
    lpda::HeadlessDevice device;
    lpda::Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(lpda::screenWidthPx) *
                                    lpda::screenHeightPx);
    volatile std::uint8_t sink = 0;
    const bench::Timing timing = bench::timeAgainstFloor(
        [&] {
            fillScreen(console);
            sink = console.pixel(639, 479);
        },
        [&] {
            std::memset(frame.data(), sink + 1, frame.size());
            sink = frame[frame.size() - 1];
        },
        rounds, 200);
    std::printf("drawing (headless)\n");
    return bench::report("a full 80 x 30 text screen", timing, "memset of the 640 x 480 frame",
                         5.0);
}

void numberTexts(int rounds) {
    const std::array<float, 8> values = {207.2f, 0.1805f,    -3.5f, 144.f,
                                         1e-7f,  12345678.f, 0.95f, 2.5e12f};
    std::size_t length = 0;
    char buffer[64];
    const bench::Timing timing = bench::timeAgainstFloor(
        [&] {
            for (const float value : values) {
                length += lpda::plainNumberText(value).size();
                length += lpda::formatNumber("###.##", value).size();
            }
        },
        [&] {
            for (const float value : values) {
                length += static_cast<std::size_t>(
                    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value)));
                length += static_cast<std::size_t>(
                    std::snprintf(buffer, sizeof buffer, "%6.2f", static_cast<double>(value)));
            }
        },
        rounds, 200);
    std::printf("number texts (8 values, plain and masked; no goal, watched)\n");
    std::printf("  %-44s %9.2f us   %-34s %9.2f us   ratio %6.2f\n",
                "plainNumberText + formatNumber", timing.subjectUs, "snprintf %.7g + %6.2f",
                timing.floorUs, timing.ratio());
    if (length == 0) {
        std::printf("?\n");
    }
}

/// The floor of a present: a frame converted beforehand, shown the same way in a window of
/// the same size: copied into the window surface and sent, or uploaded and rendered.
class FloorWindow {
  public:
    FloorWindow(int width, int height, lpda::Presentation presentation)
        : presentation_(presentation) {
        window_ = SDL_CreateWindow("floor", 0, 0, width, height, SDL_WINDOW_SHOWN);
        if (window_ == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        if (presentation == lpda::Presentation::windowSurface) {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            if (surface == nullptr) {
                throw std::runtime_error(SDL_GetError());
            }
            for (auto& frame : frames_) {
                frame.assign(static_cast<std::size_t>(surface->pitch / 4) * surface->h, 0);
            }
            for (std::size_t i = 0; i < frames_[1].size(); ++i) {
                frames_[1][i] = (i % 7 == 0) ? 0xFFFFFFu : 0x5555FFu;
            }
        } else {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            texture_ = renderer_ != nullptr
                           ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, 640, 480)
                           : nullptr;
            if (texture_ == nullptr) {
                throw std::runtime_error(SDL_GetError());
            }
            for (auto& frame : frames_) {
                frame.assign(640u * 480u, 0xFF000000u);
            }
            for (std::size_t i = 0; i < frames_[1].size(); ++i) {
                frames_[1][i] = (i % 7 == 0) ? 0xFFFFFFFFu : 0xFF5555FFu;
            }
        }
    }
    ~FloorWindow() {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        SDL_DestroyWindow(window_);
    }
    FloorWindow(const FloorWindow&) = delete;
    FloorWindow& operator=(const FloorWindow&) = delete;

    void show() {
        const std::vector<std::uint32_t>& frame = frames_[next_];
        next_ ^= 1;
        if (presentation_ == lpda::Presentation::windowSurface) {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            std::memcpy(surface->pixels, frame.data(), frame.size() * sizeof(std::uint32_t));
            SDL_UpdateWindowSurface(window_);
            return;
        }
        SDL_UpdateTexture(texture_, nullptr, frame.data(), 640 * 4);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

  private:
    lpda::Presentation presentation_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::array<std::vector<std::uint32_t>, 2> frames_;
    int next_ = 0;
};

bool presents(lpda::Presentation presentation, int rounds) {
    const char* name =
        presentation == lpda::Presentation::windowSurface ? "window surface" : "renderer";
    std::unique_ptr<lpda::SdlDevice> device;
    try {
        device = std::make_unique<lpda::SdlDevice>(presentation);
        device->viewport();  // starts the video driver
    } catch (const std::runtime_error& error) {
        std::printf("present (%s): skipped, %s\n", name, error.what());
        return true;
    }
    if (device->presentation() != presentation) {
        std::printf("present (%s): skipped, the video driver has no window surface\n", name);
        return true;
    }
    // Two screens that differ in every row, in turns: each present converts and sends all.
    lpda::Console first(*device);
    lpda::Console second(*device);
    for (lpda::Console* console : {&first, &second}) {
        console->clearScreen();
        console->enterGraphicsMode();
    }
    fillScreen(first, 0);
    fillScreen(second, 1);
    device->present(first.frame(), first.palette());
    device->flush();
    const lpda::Viewport view = device->viewport();
    const int scale = std::max(view.scale, 1);
    bool firstNext = false;
    std::unique_ptr<FloorWindow> floor;
    try {
        floor = std::make_unique<FloorWindow>(640 * scale, 480 * scale, presentation);
    } catch (const std::runtime_error& error) {
        std::printf("present (%s): skipped, no floor window: %s\n", name, error.what());
        return true;
    }
    const bench::Timing timing = bench::timeAgainstFloor(
        [&] {
            lpda::Console& console = firstNext ? first : second;
            firstNext = !firstNext;
            device->present(console.frame(), console.palette());
            device->flush();
            SDL_PumpEvents();
        },
        [&] {
            floor->show();
            SDL_PumpEvents();
        },
        rounds, 20);
    std::printf("present of a changed frame (%s, scale %d)\n", name, view.scale);
    const std::string what = std::string("one present, scale ") + std::to_string(view.scale);
    const std::string floorName = presentation == lpda::Presentation::windowSurface
                                      ? "copy of a converted frame + update"
                                      : "SDL_UpdateTexture + RenderPresent";
    return bench::report(what.c_str(), timing, floorName.c_str(), 1.5);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    // The verdicts are printed; the exit status stays 0 so that a script runs on.
    textScreen(rounds);
    numberTexts(rounds);
    const char* display = ::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("present: skipped, no X display (run under xvfb-run)\n");
    } else {
        presents(lpda::Presentation::windowSurface, rounds);
        presents(lpda::Presentation::renderer, rounds);
    }
    return 0;
}
