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
#include "platform/display_check.h"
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

enum class Redraw {
    None,
    Resend,  // the window system lost what the window showed: the same pixels again
    Whole,   // the window's size or its renderer changed: drawn anew
};

Redraw redrawAskedFor(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        return Redraw::Whole;
    }
    if (event.type != SDL_WINDOWEVENT) {
        return Redraw::None;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            return Redraw::Resend;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            return Redraw::Whole;
        default:
            return Redraw::None;
    }
}

/// How the chart reaches the window: straight into its pixels (the window surface, no GPU
/// renderer under it), or through SDL's renderer when LPDA_PRESENT=renderer asks for it or
/// the video driver has no window surface.
class Presenter {
  public:
    Presenter(SDL_Window* window, const ChartPicture& picture)
        : window_(window), picture_(picture) {
        const char* asked = std::getenv("LPDA_PRESENT");
        if (asked == nullptr || std::string_view(asked) != "renderer") {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            useSurface_ = surface != nullptr && surface->format->BytesPerPixel == 4;
        }
        if (useSurface_) {
            return;
        }
        renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC));
        if (!renderer_) {
            renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE));
        }
        if (!renderer_) {
            return;
        }
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, kScreenWidthPx,
                                         kScreenHeightPx));
        if (!texture_) {
            renderer_.reset();
            return;
        }
        const std::vector<std::uint32_t> pixels = screenPixels(picture_);
        SDL_UpdateTexture(texture_.get(), nullptr, pixels.data(),
                          kScreenWidthPx * static_cast<int>(sizeof(std::uint32_t)));
    }

    bool ready() const { return useSurface_ || renderer_ != nullptr; }

    /// The chart shown again as last drawn: the window surface still holds it, unless its
    /// size changed meanwhile; then it is drawn anew.
    void resend() {
        if (!useSurface_ || SDL_UpdateWindowSurface(window_) != 0) {
            present();
        }
    }

    void present() {
        if (useSurface_) {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            if (surface == nullptr || surface->format->BytesPerPixel != 4 ||
                (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)) {
                return;
            }
            drawScreen(picture_, fitScreen(surface->w, surface->h),
                       SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF),
                       SDL_MapRGB(surface->format, 0, 0, 0),
                       {static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
                        surface->pitch});
            if (SDL_MUSTLOCK(surface)) {
                SDL_UnlockSurface(surface);
            }
            SDL_UpdateWindowSurface(window_);
            return;
        }
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &outputWidth, &outputHeight);
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        const ScreenRect place = fitScreen(outputWidth, outputHeight);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
        SDL_RenderPresent(renderer_.get());
    }

  private:
    SDL_Window* window_;
    const ChartPicture& picture_;
    bool useSurface_ = false;
    std::unique_ptr<SDL_Renderer, RendererDone> renderer_;
    std::unique_ptr<SDL_Texture, TextureDone> texture_;
};

}  // namespace

ViewerEnd showChart(const std::function<ChartPicture()>& draw) {
    const lpda::DisplayEnvironment environment = lpda::DisplayEnvironment::current();
    // A video driver that shows nothing was asked for: no window to come, nothing to draw.
    if (lpda::onlyBlindDriversAsked(environment)) {
        return ViewerEnd::NoDisplay;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    const char* asked = std::getenv("LPDA_PRESENT");
    if (asked == nullptr || std::string_view(asked) != "renderer") {
        // The window's own pixels, with no GPU renderer put under them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SdlVideo video;
    if (!video.started) {
        complain("no display to show the chart on");
        return ViewerEnd::NoDisplay;
    }
    // Without a display SDL takes a driver that shows nothing, where the chart would wait
    // unseen: say why, unless SDL_VIDEODRIVER asked for that driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || lpda::showsNothing(driver)) {
        if (const auto reason =
                lpda::missingDisplay(driver != nullptr ? driver : "", environment)) {
            std::fprintf(stderr, "kurvbild: %s\n", reason->c_str());
        }
        return ViewerEnd::NoDisplay;
    }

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
    // Hidden until it can show the chart: a renderer made for it may replace the window by a
    // new one, and the first would flash up empty and vanish.
    std::unique_ptr<SDL_Window, WindowDone> window(
        SDL_CreateWindow("kurvbild", x, y, kScreenWidthPx * scale, kScreenHeightPx * scale,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                             (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
    if (!window) {
        complain("cannot open a window");
        return ViewerEnd::NoDisplay;
    }
    // Before the window is shown: set on a shown window, the least size moves and raises it.
    SDL_SetWindowMinimumSize(window.get(), kScreenWidthPx / 4, kScreenHeightPx / 4);

    // Drawn here, not on a thread beside the video driver's start: a second thread makes the
    // C library lock every allocation, and the driver's start, which allocates a great deal,
    // took longer than the drawing saved. The chart kept from an earlier start is read in
    // well under a millisecond.
    const ChartPicture picture = draw();
    Presenter presenter(window.get(), picture);
    if (!presenter.ready()) {
        complain("cannot draw in the window");
        return ViewerEnd::NoDisplay;
    }
    SDL_ShowWindow(window.get());
    SDL_RaiseWindow(window.get());
    // The chart as soon as the window is there; the window's first events (which cost the
    // window system several round trips), its expose among them, are handled after it.
    presenter.present();
    // Nor need the icon hold up the chart: decoding it and sending it take a while.
    lpda::setWindowIcon(window.get());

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
        switch (redrawAskedFor(event)) {
            case Redraw::Whole:
                presenter.present();
                break;
            case Redraw::Resend:
                presenter.resend();
                break;
            case Redraw::None:
                break;
        }
    }
    return ViewerEnd::KeyPressed;
}

}  // namespace kurvbild
