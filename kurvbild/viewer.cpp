#include "kurvbild/viewer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "kurvbild/viewer_input.h"
#include "kurvbild/viewer_settings.h"
#include "kurvbild/viewport.h"
#include "platform/sdl_print_screen.h"
#include "platform/window_icon.h"

namespace kurvbild {
namespace {

struct SdlVideo {
    SdlVideo() : started(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~SdlVideo() {
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
        }
    }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool started;
};

struct WindowDone {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDone {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDone {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

void complain(std::string_view what) {
    std::fprintf(stderr, "kurvbild: %.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 SDL_GetError());
}

bool usableVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    const std::string_view name = driver;
    return name != "offscreen" && name != "dummy";
}

// Room left for the window's frame and title bar, which the window system adds only once the
// window is shown: too late for choosing its size.
constexpr int kFrameAllowanceWidthPx = 16;
constexpr int kFrameAllowanceHeightPx = 48;

// The scale asked for, else the largest whole one at which the window with its frame fits the
// display's usable area.
int chooseScale(int display) {
    if (const auto asked = requestedWindowScale(std::getenv("LPDA_WINDOW_SCALE"))) {
        return *asked;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        return 1;
    }
    return largestScale(usable.w - kFrameAllowanceWidthPx, usable.h - kFrameAllowanceHeightPx);
}

std::vector<std::uint32_t> screenPixels(const ChartPicture& picture) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidthPx) * kScreenHeightPx);
    for (int y = 0; y < kScreenHeightPx; ++y) {
        for (int x = 0; x < kScreenWidthPx; ++x) {
            pixels[static_cast<std::size_t>(y) * kScreenWidthPx + static_cast<std::size_t>(x)] =
                picture.at(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    return pixels;
}

void present(SDL_Renderer* renderer, SDL_Texture* texture) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const ScreenRect place = fitScreen(outputWidth, outputHeight);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
}

bool asksForRedraw(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        return true;
    }
    if (event.type != SDL_WINDOWEVENT) {
        return false;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

}  // namespace

ViewerEnd showChart(const std::function<ChartPicture()>& draw) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SdlVideo video;
    if (!video.started) {
        complain("no display to show the chart on");
        return ViewerEnd::NoDisplay;
    }
    if (!usableVideoDriver()) {
        return ViewerEnd::NoDisplay;
    }
    const ChartPicture picture = draw();

    int display = 0;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (const auto position = requestedWindowPosition(std::getenv("SDL_VIDEO_WINDOW_POS"));
        position && !position->centred) {
        x = position->x;
        y = position->y;
        const SDL_Point corner{x, y};
        display = std::max(SDL_GetPointDisplayIndex(&corner), 0);
    }
    const int scale = chooseScale(display);
    if (x == SDL_WINDOWPOS_CENTERED) {
        x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    const bool fullScreen = fullScreenRequested(std::getenv("LPDA_FULLSCREEN"));
    // Hidden until the renderer is made: making it may replace the window by a new one, and
    // the first would flash up empty and vanish.
    std::unique_ptr<SDL_Window, WindowDone> window(
        SDL_CreateWindow("kurvbild", x, y, kScreenWidthPx * scale, kScreenHeightPx * scale,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                             (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
    if (!window) {
        complain("cannot open a window");
        return ViewerEnd::NoDisplay;
    }
    SDL_SetWindowMinimumSize(window.get(), kScreenWidthPx / 4, kScreenHeightPx / 4);
    lpda::setWindowIcon(window.get());

    std::unique_ptr<SDL_Renderer, RendererDone> renderer(
        SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer) {
        renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer) {
        complain("cannot draw in the window");
        return ViewerEnd::NoDisplay;
    }
    std::unique_ptr<SDL_Texture, TextureDone> texture(
        SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                          kScreenWidthPx, kScreenHeightPx));
    if (!texture) {
        complain("cannot draw in the window");
        return ViewerEnd::NoDisplay;
    }
    const std::vector<std::uint32_t> pixels = screenPixels(picture);
    SDL_UpdateTexture(texture.get(), nullptr, pixels.data(),
                      kScreenWidthPx * static_cast<int>(sizeof(std::uint32_t)));

    SDL_ShowWindow(window.get());
    SDL_RaiseWindow(window.get());
    present(renderer.get(), texture.get());

    KeyPressWatch watch;
    // Print Screen keeps the whole chart and does not end the viewer.
    lpda::SdlPrintScreen printScreen(window.get(), "kurvbild", picture.width, picture.height);
    const std::array<std::uint32_t, 16> chartColours{0x000000, 0xFFFFFF};
    for (;;) {
        SDL_Event event;
        // While the ending key is down its key-up is awaited; should that go to another window,
        // the keyboard state shows the release instead. A Print Screen notice in the title is
        // taken back in time.
        const bool got = watch.heldKey() == SDL_SCANCODE_UNKNOWN && !printScreen.noticeShown()
                             ? SDL_WaitEvent(&event) != 0
                             : SDL_WaitEventTimeout(&event, 50) != 0;
        printScreen.restoreTitleWhenDue();
        if (got &&
            printScreen.takes(event, {picture.bits, picture.width, picture.height}, chartColours)) {
            continue;
        }
        if (!got) {
            if (watch.heldKey() != SDL_SCANCODE_UNKNOWN &&
                SDL_GetKeyboardState(nullptr)[watch.heldKey()] == 0 &&
                watch.keyFoundReleased() == KeyPressWatch::Step::End) {
                break;
            }
            continue;
        }
        if (watch.handle(event) == KeyPressWatch::Step::End) {
            break;
        }
        if (asksForRedraw(event)) {
            present(renderer.get(), texture.get());
        }
    }
    return ViewerEnd::KeyPressed;
}

}  // namespace kurvbild
