#include "platform/sdl_device.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/child_process.h"
#include "platform/key_translator.h"
#include "platform/sdl_print_screen.h"
#include "platform/window_icon.h"

#if defined(__SANITIZE_ADDRESS__)
// The session bus library SDL talks to keeps a buffer past SDL_Quit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

namespace lpda {

static_assert(SDL_SCANCODE_A == static_cast<int>(UsbKey::a) &&
                  SDL_SCANCODE_PAUSE == static_cast<int>(UsbKey::pause) &&
                  SDL_SCANCODE_KP_ENTER == static_cast<int>(UsbKey::keypadEnter) &&
                  SDL_SCANCODE_RALT == static_cast<int>(UsbKey::rightAlt),
              "SDL scancodes are USB HID usages");

namespace {

constexpr int areaWidthPx = 640;
constexpr int areaHeightPx = 480;
/// How long a wait sleeps at most before it looks at the clock and the flags again.
constexpr Uint32 waitSliceMs = 100;
/// Flag queries (done by every print) look at the window at most this often.
constexpr Uint64 flagPumpIntervalMs = 10;

[[noreturn]] void failSdl(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

/// Sets environment variables for the children started meanwhile, and puts back what was
/// there before.
class ScopedEnvironment {
  public:
    void set(const char* name, const std::string& value) {
        const char* old = ::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? std::string(old) : ""});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            if (entry->wasSet) {
                ::setenv(entry->name, entry->value.c_str(), 1);
            } else {
                ::unsetenv(entry->name);
            }
        }
    }

  private:
    struct Saved {
        const char* name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

struct SdlSession {
    SdlSession() {
        // A full-screen window that loses the focus to the chart viewer must stay where it is.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // A desktop program: leave the compositor alone.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            failSdl("cannot start the video driver");
        }
    }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

KeyModifiers modifiersOf(Uint16 mod) {
    KeyModifiers modifiers;
    modifiers.shift = (mod & KMOD_SHIFT) != 0;
    modifiers.ctrl = (mod & KMOD_CTRL) != 0;
    modifiers.leftAlt = (mod & KMOD_LALT) != 0;
    modifiers.rightAlt = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    return modifiers;
}

}  // namespace

struct SdlDevice::Impl {
    SdlSession session;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    KeyTranslator keys;
    Uint64 startMs = 0;
    Uint64 lastFlagPumpMs = 0;
    bool childRunning = false;
    bool redrawWanted = false;

    // The last picture, for showing it again: the caller's frame (read live while a child
    // prints into it), and a copy of the pixels for redraws when the texture is lost.
    FrameView liveFrame;
    std::vector<std::uint8_t> frameCopy;
    int frameWidth = 0;
    int frameHeight = 0;
    Palette palette{};
    std::optional<SdlPrintScreen> printScreen;

    Impl() {
        SDL_Rect usable{0, 0, areaWidthPx, areaHeightPx};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_GetDisplayBounds(0, &usable);
        }
        int scale = largestWindowScale(usable.w, usable.h);
        window.reset(
            SDL_CreateWindow("lpdacalc", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             areaWidthPx * scale, areaHeightPx * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
        if (!window) {
            failSdl("cannot open the window");
        }
        setWindowIcon(window.get());
        printScreen.emplace(window.get(), "lpdacalc", areaWidthPx, areaHeightPx);
        renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
        if (!renderer) {
            failSdl("cannot draw into the window");
        }
        createTexture();
        keepGraphicsLibrariesLoaded();
        SDL_SetWindowMinimumSize(window.get(), areaWidthPx / 4, areaHeightPx / 4);
        SDL_ShowWindow(window.get());
        // The frame of the window is known only once it is shown: a window that would
        // reach past the usable area with it takes the next smaller scale.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (scale > 1 &&
            SDL_GetWindowBordersSize(window.get(), &top, &left, &bottom, &right) == 0) {
            const int fitting =
                largestWindowScale(usable.w - left - right, usable.h - top - bottom);
            if (fitting < scale) {
                scale = fitting;
                SDL_SetWindowSize(window.get(), areaWidthPx * scale, areaHeightPx * scale);
                SDL_SetWindowPosition(window.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            }
        }
        frameCopy.assign(static_cast<std::size_t>(areaWidthPx) * areaHeightPx, 0);
        frameWidth = areaWidthPx;
        frameHeight = areaHeightPx;
        palette.fill(0);
        upload(frameCopy.data(), frameWidth, frameHeight);
        render();
        takeFocus();
        SDL_StartTextInput();
        startMs = SDL_GetTicks64();
    }

    ~Impl() {
        SDL_StopTextInput();
        texture.reset();
        renderer.reset();
        window.reset();
    }

    /// Under the leak checker only: the system's graphics libraries that SDL loads keep a
    /// few allocations to the end, and once unloaded again those could not be told apart
    /// from ours (nor suppressed by library name). Holding them loaded keeps them named.
    static void keepGraphicsLibrariesLoaded() {
#if defined(__SANITIZE_ADDRESS__)
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void*) {
                if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                    ::dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
                }
                return 0;
            },
            nullptr);
#endif
    }

    void createTexture() {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, areaWidthPx, areaHeightPx));
        if (!texture) {
            failSdl("cannot create the picture texture");
        }
    }

    void takeFocus() {
        SDL_RaiseWindow(window.get());
        SDL_SetWindowInputFocus(window.get());
    }

    /// Converts the indexed picture to ARGB through the palette, centred in the 640 x 480
    /// area (the text screen is 640 x 400), black around it.
    void upload(const std::uint8_t* pixels, int width, int height) {
        std::array<Uint32, 16> argb{};
        for (std::size_t i = 0; i < argb.size(); ++i) {
            argb[i] = 0xFF000000u | (palette[i] & 0xFFFFFFu);
        }
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture.get(), nullptr, &target, &pitch) != 0) {
            return;
        }
        const int shownWidth = std::min(width, areaWidthPx);
        const int shownHeight = std::min(height, areaHeightPx);
        const int offsetX = (areaWidthPx - shownWidth) / 2;
        const int offsetY = (areaHeightPx - shownHeight) / 2;
        auto* bytes = static_cast<std::uint8_t*>(target);
        for (int y = 0; y < areaHeightPx; ++y) {
            auto* row = reinterpret_cast<Uint32*>(bytes + static_cast<std::ptrdiff_t>(y) * pitch);
            const int sourceY = y - offsetY;
            if (sourceY < 0 || sourceY >= shownHeight) {
                std::fill(row, row + areaWidthPx, 0xFF000000u);
                continue;
            }
            std::fill(row, row + offsetX, 0xFF000000u);
            const std::uint8_t* source = pixels + static_cast<std::ptrdiff_t>(sourceY) * width;
            for (int x = 0; x < shownWidth; ++x) {
                row[offsetX + x] = argb[source[x] & 0x0F];
            }
            std::fill(row + offsetX + shownWidth, row + areaWidthPx, 0xFF000000u);
        }
        SDL_UnlockTexture(texture.get());
    }

    Viewport viewport() {
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0) {
            SDL_GetWindowSize(window.get(), &width, &height);
        }
        return fitViewport(width, height, areaWidthPx, areaHeightPx);
    }

    /// Draws the texture into the back buffer with black bars; shown by SDL_RenderPresent.
    void draw() {
        const Viewport view = viewport();
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        // Whole steps stay sharp; a window too small for one step is shrunk smoothly.
        SDL_SetTextureScaleMode(texture.get(),
                                view.scale > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        const SDL_Rect destination{view.destination.x, view.destination.y, view.destination.width,
                                   view.destination.height};
        SDL_RenderCopy(renderer.get(), texture.get(), nullptr, &destination);
    }

    void render() {
        draw();
        SDL_RenderPresent(renderer.get());
        redrawWanted = false;
    }

    void presentFrame(const FrameView& frame, const Palette& colours) {
        palette = colours;
        liveFrame = frame;
        frameWidth = frame.width;
        frameHeight = frame.height;
        const std::size_t size = static_cast<std::size_t>(std::max(frame.width, 0)) *
                                 static_cast<std::size_t>(std::max(frame.height, 0));
        if (frame.pixels.size() < size || size == 0) {
            // Not a whole picture: show black rather than read past its end.
            liveFrame = {};
            frameWidth = areaWidthPx;
            frameHeight = areaHeightPx;
            frameCopy.assign(static_cast<std::size_t>(areaWidthPx) * areaHeightPx, 0);
        } else {
            frameCopy.assign(frame.pixels.begin(),
                             frame.pixels.begin() + static_cast<std::ptrdiff_t>(size));
        }
        upload(frameCopy.data(), frameWidth, frameHeight);
        render();
    }

    /// Shows the caller's frame again as it is now (a child's output printed into it).
    void presentLive() {
        if (liveFrame.pixels.empty()) {
            render();
            return;
        }
        presentFrame(liveFrame, palette);
    }

    void toggleFullScreen() {
        const bool full = fullScreen();
        SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redrawWanted = true;
    }

    bool fullScreen() const {
        return (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    void handle(const SDL_Event& event) {
        // Print Screen belongs to the machine, not to the program: the picture shown is kept.
        if (printScreen->takes(event, {frameCopy, frameWidth, frameHeight}, palette)) {
            return;
        }
        switch (event.type) {
            case SDL_QUIT:
                keys.requestAbort();
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        keys.requestAbort();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_RESTORED:
                        redrawWanted = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The texture may be gone: build it again from the kept copy.
                createTexture();
                upload(frameCopy.data(), frameWidth, frameHeight);
                redrawWanted = true;
                break;
            case SDL_KEYDOWN:
                // While a child runs the keys are its own.
                if (!childRunning) {
                    const SDL_Keysym& sym = event.key.keysym;
                    KeyDownEvent down;
                    down.usbUsage = static_cast<int>(sym.scancode);
                    down.symbol =
                        (sym.sym & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<char32_t>(sym.sym);
                    down.modifiers = modifiersOf(sym.mod);
                    down.repeat = event.key.repeat != 0;
                    if (keys.keyDown(down) == KeyTranslator::Request::toggleFullScreen) {
                        toggleFullScreen();
                    }
                }
                break;
            case SDL_KEYUP:
                if (!childRunning) {
                    keys.settle();
                }
                break;
            case SDL_TEXTINPUT:
                if (!childRunning) {
                    keys.textInput(event.text.text);
                }
                break;
            default:
                break;
        }
    }

    /// Handles every event that is waiting. A key-down whose text would have come with it
    /// has had its chance once the batch is through.
    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
        keys.settle();
        printScreen->restoreTitleWhenDue();
        if (redrawWanted) {
            render();
        }
    }

    void pumpForFlags() {
        const Uint64 now = SDL_GetTicks64();
        if (now - lastFlagPumpMs >= flagPumpIntervalMs) {
            lastFlagPumpMs = now;
            pump();
        }
    }

    /// Waits for the next event at most `timeoutMs`, then handles all that are waiting.
    void waitForEvents(Uint32 timeoutMs) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(timeoutMs)) != 0) {
            handle(event);
        }
        pump();
    }

    std::uint64_t ticks() const {
        const Uint64 elapsedMs = SDL_GetTicks64() - startMs;
        return static_cast<std::uint64_t>(static_cast<double>(elapsedMs) * ticksPerSecond / 1000.0);
    }

    /// The first millisecond (since startMs) at which ticks() reaches `tick`.
    static Uint64 millisecondOfTick(std::uint64_t tick) {
        return static_cast<Uint64>(std::ceil(static_cast<double>(tick) * 1000.0 / ticksPerSecond));
    }
};

SdlDevice::SdlDevice() : impl_(std::make_unique<Impl>()) {}

SdlDevice::~SdlDevice() = default;

void SdlDevice::present(const FrameView& frame, const Palette& palette) {
    impl_->presentFrame(frame, palette);
}

std::optional<Key> SdlDevice::waitKey() {
    for (;;) {
        impl_->pump();
        if (impl_->keys.abortRequested()) {
            return std::nullopt;
        }
        if (auto key = impl_->keys.take()) {
            return key;
        }
        impl_->waitForEvents(waitSliceMs);
    }
}

std::optional<Key> SdlDevice::pollKey() {
    impl_->pump();
    return impl_->keys.take();
}

void SdlDevice::discardKeys() {
    impl_->pump();
    impl_->keys.discard();
}

bool SdlDevice::keyPressed() {
    impl_->pumpForFlags();
    return impl_->keys.keyPressed();
}

void SdlDevice::clearKeyPressed() {
    impl_->keys.clearKeyPressed();
}

bool SdlDevice::abortRequested() {
    impl_->pumpForFlags();
    return impl_->keys.abortRequested();
}

std::uint64_t SdlDevice::ticks() {
    return impl_->ticks();
}

void SdlDevice::waitUntil(std::optional<std::uint64_t> tick) {
    impl_->pump();
    for (;;) {
        if (impl_->keys.abortRequested() || impl_->keys.keyPressed()) {
            return;
        }
        Uint32 slice = waitSliceMs;
        if (tick) {
            if (impl_->ticks() >= *tick) {
                return;
            }
            const Uint64 dueMs = impl_->startMs + Impl::millisecondOfTick(*tick);
            const Uint64 nowMs = SDL_GetTicks64();
            slice = static_cast<Uint32>(
                std::clamp<Uint64>(dueMs > nowMs ? dueMs - nowMs : 1, 1, waitSliceMs));
        }
        impl_->waitForEvents(slice);
    }
}

ChildResult SdlDevice::runChild(const std::vector<std::string>& argv, const ChildOutput& onOutput) {
    Impl& impl = *impl_;
    impl.pump();
    impl.presentLive();

    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(impl.window.get(), &x, &y);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(impl.window.get(), &width, &height);
    ScopedEnvironment environment;
    environment.set("SDL_VIDEO_WINDOW_POS", std::to_string(x) + "," + std::to_string(y));
    environment.set("LPDA_WINDOW_SCALE",
                    std::to_string(std::max(1, fitViewport(width, height).scale)));
    environment.set("LPDA_FULLSCREEN", impl.fullScreen() ? "1" : "0");

    struct ChildMode {
        Impl& impl;
        explicit ChildMode(Impl& i) : impl(i) { impl.childRunning = true; }
        ~ChildMode() {
            impl.childRunning = false;
            // A child's window takes the focus and, under a bare X server, leaves it
            // nowhere: take it back, and drop what was typed at the child.
            impl.takeFocus();
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
            impl.keys.settle();
        }
        ChildMode(const ChildMode&) = delete;
        ChildMode& operator=(const ChildMode&) = delete;
    } childMode(impl);

    bool outputArrived = false;
    const ChildResult result = runChildProcess(
        argv,
        [&](std::string_view bytes) {
            if (onOutput) {
                onOutput(bytes);
            }
            outputArrived = true;
        },
        [&] {
            impl.pump();
            if (outputArrived) {
                outputArrived = false;
                impl.presentLive();
            }
        });
    if (outputArrived) {
        impl.presentLive();
    }
    return result;
}

SdlDevice::Capture SdlDevice::capture() {
    Capture shot;
    impl_->draw();
    if (SDL_GetRendererOutputSize(impl_->renderer.get(), &shot.width, &shot.height) == 0 &&
        shot.width > 0 && shot.height > 0) {
        std::vector<Uint32> argb(static_cast<std::size_t>(shot.width) * shot.height);
        if (SDL_RenderReadPixels(impl_->renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 argb.data(), shot.width * 4) == 0) {
            shot.pixels.reserve(argb.size());
            for (const Uint32 pixel : argb) {
                shot.pixels.push_back(pixel & 0xFFFFFFu);
            }
        } else {
            shot.width = 0;
            shot.height = 0;
        }
    }
    SDL_RenderPresent(impl_->renderer.get());
    return shot;
}

Viewport SdlDevice::viewport() {
    return impl_->viewport();
}

bool SdlDevice::fullScreen() const {
    return impl_->fullScreen();
}

void SdlDevice::toggleFullScreen() {
    impl_->toggleFullScreen();
    impl_->pump();
}

void SdlDevice::takeFocus() {
    impl_->takeFocus();
}

}  // namespace lpda
