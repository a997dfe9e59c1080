#include "platform/sdl_device.h"

#include <SDL.h>
#include <stdlib.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/child_process.h"
#include "platform/display_check.h"
#include "platform/environment.h"
#include "platform/frame_scaler.h"
#include "platform/key_translator.h"
#include "platform/sdl_print_screen.h"
#include "platform/window_icon.h"
#include "platform/x_errors.h"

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

/// How long a wait sleeps at most before it looks at the clock and the flags again.
constexpr Uint32 waitSliceMs = 100;
/// Flag queries (done by every print) look at the window at most this often.
constexpr Uint64 flagPumpIntervalMs = 10;
/// While a child prints, its output is shown at most this often.
constexpr Uint64 childPresentIntervalMs = 50;

/// The device's clock in milliseconds. Not SDL's: the first read of that starts SDL's timer,
/// which on Windows loads the system's multimedia and window libraries, and the load dialog's
/// listing starts before them (the video driver starts beside it).
Uint64 clockMs() {
    return static_cast<Uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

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
        setEnvironmentVariable(name, value.c_str());
    }
    ~ScopedEnvironment() {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            if (entry->wasSet) {
                setEnvironmentVariable(entry->name, entry->value.c_str());
            } else {
                unsetEnvironmentVariable(entry->name);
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
    explicit SdlSession(Presentation presentation) {
        // A full-screen window that loses the focus to the chart viewer must stay where it is.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // A desktop program: leave the compositor alone.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (presentation == Presentation::windowSurface) {
            // The window's own pixels, with no GPU renderer put under them: on a machine
            // without a GPU that renderer is a software GL stack costing ~90 ms and ~75 MiB.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        tolerateEventsToVanishedWindows();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw NoDisplay(std::string("cannot start the video driver: ") + SDL_GetError());
        }
        // Without a display SDL takes its offscreen driver, and the program would wait for
        // keys in a window nobody sees.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (const std::optional<std::string> reason =
                missingDisplay(driver != nullptr ? driver : "", DisplayEnvironment::current())) {
            SDL_Quit();
            throw NoDisplay(*reason);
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

KeyDownEvent keyDownOf(const SDL_KeyboardEvent& key) {
    const SDL_Keysym& sym = key.keysym;
    KeyDownEvent down;
    down.usbUsage = static_cast<int>(sym.scancode);
    down.symbol = (sym.sym & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<char32_t>(sym.sym);
    down.modifiers = modifiersOf(sym.mod);
    down.repeat = key.repeat != 0;
    return down;
}

}  // namespace

Presentation requestedPresentation() {
    const char* asked = ::getenv("LPDA_PRESENT");
    if (asked != nullptr && std::string_view(asked) == "renderer") {
        return Presentation::renderer;
    }
    return Presentation::windowSurface;
}

struct SdlDevice::Impl {
    Presentation presentation;
    // Started at the first call that needs the window; a command line run before it (the
    // load dialog's listing) runs while the video driver starts.
    std::optional<SdlSession> session;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    KeyTranslator keys;
    Uint64 startMs = 0;
    Uint64 lastFlagPumpMs = 0;
    Uint64 lastChildPresentMs = 0;
    bool childRunning = false;
    bool shown = false;
    bool redrawWanted = false;
    // The window system lost what the window showed (an expose): the window surface still
    // holds the picture, which needs only sending again.
    bool resendWanted = false;
    // A picture given to present() and not yet on the window: it is drawn when the program
    // waits, so a picture replaced before any wait (a short child's) costs nothing.
    bool presentPending = false;
    int scale = 1;
    SDL_Rect usable{0, 0, areaWidthPx, areaHeightPx};

    // The picture shown: the caller's frame, read again when the window is drawn anew (on
    // expose, resize, full screen) and while a child prints into it. No copy is kept: the
    // next frame is compared with the window's own pixels.
    FrameView liveFrame;
    Palette palette{};
    std::function<void()> onShown;
    std::optional<SdlPrintScreen> printScreen;

    explicit Impl(Presentation wanted) : presentation(wanted) {
        palette.fill(0);
        startMs = clockMs();
    }

    ~Impl() {
        if (window) {
            SDL_StopTextInput();
        }
        texture.reset();
        renderer.reset();
        window.reset();
    }

    /// Starts the video driver and makes the window (hidden); throws std::runtime_error
    /// when that fails.
    void start() {
        if (window) {
            return;
        }
        if (!session) {
            session.emplace(presentation);
        }
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_GetDisplayBounds(0, &usable);
        }
        scale = largestWindowScale(usable.w, usable.h);
        window.reset(
            SDL_CreateWindow("lpdacalc", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             areaWidthPx * scale, areaHeightPx * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
        if (!window) {
            failSdl("cannot open the window");
        }
        printScreen.emplace(window.get(), "lpdacalc", areaWidthPx, areaHeightPx);
#ifdef _WIN32
        // Windows knows the frame before the window is shown: the window takes the scale that
        // fits now, not after its first picture (a second size, costly under wine).
        fitScaleToFrame();
#endif
        if (presentation == Presentation::windowSurface && !usableSurface()) {
            // A video driver without window surfaces of 32-bit pixels: the renderer it is.
            presentation = Presentation::renderer;
        }
        if (presentation == Presentation::renderer) {
            renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
            if (!renderer) {
                window.reset();
                failSdl("cannot draw into the window");
            }
            createTexture();
        }
        keepGraphicsLibrariesLoaded();
        // Text input is on from SDL_Init, where there is no on-screen keyboard; make sure.
        if (SDL_IsTextInputActive() == SDL_FALSE) {
            SDL_StartTextInput();
        }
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

    bool usableSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        return surface != nullptr && surface->format->BytesPerPixel == 4;
    }

    void createTexture() {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, areaWidthPx, areaHeightPx));
        if (!texture) {
            failSdl("cannot create the picture texture");
        }
    }

    /// The window appears with its first picture, so that it never shows an empty frame.
    void show() {
        if (shown) {
            return;
        }
        start();
        shown = true;
        SDL_ShowWindow(window.get());
        // Under X the frame of the window is known only once it is shown.
        fitScaleToFrame();
    }

    /// A window that would reach past the usable area with its frame takes the next smaller
    /// scale.
    void fitScaleToFrame() {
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
    }

    void takeFocus() {
        if (shown) {
            SDL_RaiseWindow(window.get());
            SDL_SetWindowInputFocus(window.get());
        }
    }

    /// The palette as pixels of the given format.
    OutputColours coloursFor(const SDL_PixelFormat* format) const {
        OutputColours colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) {
            colours[i] =
                SDL_MapRGB(format, static_cast<Uint8>(palette[i] >> 16),
                           static_cast<Uint8>(palette[i] >> 8), static_cast<Uint8>(palette[i]));
        }
        return colours;
    }

    Viewport viewport() {
        start();
        int width = 0;
        int height = 0;
        if (presentation == Presentation::windowSurface) {
            if (SDL_Surface* surface = SDL_GetWindowSurface(window.get())) {
                width = surface->w;
                height = surface->h;
            }
        } else if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0) {
            SDL_GetWindowSize(window.get(), &width, &height);
        }
        return fitViewport(width, height, areaWidthPx, areaHeightPx);
    }

    /// Converts the picture into the window and shows what changed; `whole` also paints
    /// the bars and shows everything.
    void draw(bool whole) {
        if (presentation == Presentation::windowSurface) {
            drawIntoSurface(whole);
        } else {
            drawWithRenderer();
        }
        redrawWanted = false;
        resendWanted = false;
        if (onShown) {
            onShown();
        }
    }

    /// Shows the window what it showed before (after an expose); a window surface whose
    /// size changed meanwhile, and the renderer's back buffer, are drawn anew.
    void resend() {
        if (presentation != Presentation::windowSurface ||
            SDL_UpdateWindowSurface(window.get()) != 0) {
            draw(true);
            return;
        }
        resendWanted = false;
        if (onShown) {
            onShown();
        }
    }

    void drawIntoSurface(bool whole) {
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            return;
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            return;
        }
        const OutputPixels output{static_cast<std::uint32_t*>(surface->pixels), surface->w,
                                  surface->h, surface->pitch};
        const Viewport view = fitViewport(surface->w, surface->h, areaWidthPx, areaHeightPx);
        const std::uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
        if (whole) {
            paintBars(view, black, output);
        }
        const PixelRect changed =
            scaleFrame(liveFrame, coloursFor(surface->format), black, view, output, !whole);
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
        if (whole) {
            SDL_UpdateWindowSurface(window.get());
        } else if (changed.width > 0 && changed.height > 0) {
            const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
            SDL_UpdateWindowSurfaceRects(window.get(), &rect, 1);
        }
    }

    void drawWithRenderer() {
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture.get(), nullptr, &target, &pitch) == 0) {
            OutputColours colours{};
            for (std::size_t i = 0; i < colours.size(); ++i) {
                colours[i] = 0xFF000000u | (palette[i] & 0xFFFFFFu);
            }
            scaleFrame(liveFrame, colours, 0xFF000000u,
                       Viewport{1, {0, 0, areaWidthPx, areaHeightPx}},
                       {static_cast<std::uint32_t*>(target), areaWidthPx, areaHeightPx, pitch});
            SDL_UnlockTexture(texture.get());
        }
        renderTexture();
        SDL_RenderPresent(renderer.get());
    }

    /// The texture into the back buffer, scaled, with black bars.
    void renderTexture() {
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

    /// Takes the frame to be shown at the next wait.
    void presentFrame(const FrameView& frame, const Palette& colours) {
        const std::size_t size = static_cast<std::size_t>(std::max(frame.width, 0)) *
                                 static_cast<std::size_t>(std::max(frame.height, 0));
        liveFrame = frame;
        if (frame.pixels.size() < size || size == 0 || frame.width > areaWidthPx ||
            frame.height > areaHeightPx) {
            // Not a whole picture: show black rather than read past its end.
            liveFrame = {};
        }
        palette = colours;
        presentPending = true;
    }

    /// Puts a pending picture on the window; of the window surface only the rows that
    /// changed are sent. The window appears with its first picture.
    void flush() {
        if (!shown) {
            show();
            // The first picture as soon as the window is there. Its first events (which cost
            // the window system several round trips) are handled at the next wait, its
            // expose by sending the picture again.
            draw(true);
            // Then the least size (a round trip to the window system; it also moves and
            // raises the window, so it comes before the keyboard focus), the keyboard, which a
            // bare X server gives to no window by itself, and the icon (decoding it need not
            // hold up the first picture).
            SDL_SetWindowMinimumSize(window.get(), areaWidthPx / 4, areaHeightPx / 4);
            takeFocus();
            setWindowIcon(window.get());
        } else if (presentPending || redrawWanted) {
            draw(redrawWanted);
        } else if (resendWanted) {
            resend();
        }
        presentPending = false;
    }

    /// Shows the caller's frame again as it is now (a child's output printed into it).
    void presentLive() {
        presentPending = true;
        flush();
    }

    void toggleFullScreen() {
        const bool full = fullScreen();
        SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redrawWanted = true;
    }

    bool fullScreen() const {
        return window && (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                             SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    /// The one place where a key-down becomes a key of the queue. While a child runs the
    /// keys are its own; only the abort key still counts.
    void keyDown(const SDL_KeyboardEvent& event) {
        const KeyDownEvent down = keyDownOf(event);
        if (childRunning) {
            if (KeyTranslator::isAbortKey(down)) {
                keys.requestAbort();
            }
            return;
        }
        if (keys.keyDown(down) == KeyTranslator::Request::toggleFullScreen) {
            toggleFullScreen();
        }
    }

    void handle(const SDL_Event& event) {
        // Print Screen belongs to the machine, not to the program: the picture shown is kept.
        if (printScreen->takes(event, {liveFrame.pixels, liveFrame.width, liveFrame.height},
                               palette)) {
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
                        resendWanted = true;
                        break;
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
                if (renderer) {
                    // The texture may be gone: build it again from the kept copy.
                    createTexture();
                    redrawWanted = true;
                }
                break;
            case SDL_KEYDOWN:
                keyDown(event.key);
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

    void handleWaitingEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
    }

    /// Handles every event that is waiting. A key-down whose text would have come with it
    /// has had its chance once the batch is through.
    void pump() {
        if (!window) {
            return;  // no window yet: no events
        }
        handleWaitingEvents();
        keys.settle();
        printScreen->restoreTitleWhenDue();
        if (shown && redrawWanted) {
            draw(true);
        } else if (shown && resendWanted) {
            resend();
        }
    }

    void pumpForFlags() {
        const Uint64 now = clockMs();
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
        const Uint64 elapsedMs = clockMs() - startMs;
        return static_cast<std::uint64_t>(static_cast<double>(elapsedMs) * ticksPerSecond / 1000.0);
    }

    /// The first millisecond (since startMs) at which ticks() reaches `tick`.
    static Uint64 millisecondOfTick(std::uint64_t tick) {
        return static_cast<Uint64>(std::ceil(static_cast<double>(tick) * 1000.0 / ticksPerSecond));
    }
};

SdlDevice::SdlDevice() : SdlDevice(requestedPresentation()) {}

SdlDevice::SdlDevice(Presentation presentation) : impl_(std::make_unique<Impl>(presentation)) {}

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
        impl_->flush();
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
        impl_->flush();
        Uint32 slice = waitSliceMs;
        if (tick) {
            if (impl_->ticks() >= *tick) {
                return;
            }
            const Uint64 dueMs = impl_->startMs + Impl::millisecondOfTick(*tick);
            const Uint64 nowMs = clockMs();
            slice = static_cast<Uint32>(
                std::clamp<Uint64>(dueMs > nowMs ? dueMs - nowMs : 1, 1, waitSliceMs));
        }
        impl_->waitForEvents(slice);
    }
}

ChildResult SdlDevice::runChild(const std::vector<std::string>& argv, const ChildOutput& onOutput) {
    Impl& impl = *impl_;
    impl.pump();

    ScopedEnvironment environment;
    if (impl.window) {
        // Without a window yet, a child's window finds its place itself (centred, as ours).
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(impl.window.get(), &x, &y);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(impl.window.get(), &width, &height);
        environment.set("SDL_VIDEO_WINDOW_POS", std::to_string(x) + "," + std::to_string(y));
        environment.set("LPDA_WINDOW_SCALE",
                        std::to_string(std::max(1, fitViewport(width, height).scale)));
        environment.set("LPDA_FULLSCREEN", impl.fullScreen() ? "1" : "0");
    }

    struct ChildMode {
        Impl& impl;
        explicit ChildMode(Impl& i) : impl(i) { impl.childRunning = true; }
        ~ChildMode() {
            impl.childRunning = false;
            if (!impl.window) {
                return;
            }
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

    // Output is shown as it comes, a few times a second at most; what came last is shown by
    // the caller's next wait.
    bool outputArrived = false;
    bool firstIdle = true;
    return runChildProcess(
        argv,
        [&](std::string_view bytes) {
            if (onOutput) {
                onOutput(bytes);
            }
            outputArrived = true;
        },
        [&] {
            // Right after the start a video driver not started yet starts, while the child
            // runs; the picture waits for the next idle, so that a short child costs no
            // drawing. Later the child still runs: the picture handed over before is shown.
            const bool first = firstIdle;
            firstIdle = false;
            impl.start();
            impl.pump();
            if (impl.keys.abortRequested()) {
                return ChildWait::endChild;
            }
            if (first) {
                return ChildWait::carryOn;
            }
            impl.flush();
            const Uint64 now = clockMs();
            if (outputArrived && now - impl.lastChildPresentMs >= childPresentIntervalMs) {
                outputArrived = false;
                impl.lastChildPresentMs = now;
                impl.presentLive();
            }
            return ChildWait::carryOn;
        });
}

SdlDevice::Capture SdlDevice::capture() {
    Capture shot;
    Impl& impl = *impl_;
    impl.flush();
    if (impl.presentation == Presentation::windowSurface) {
        // What the window was last given: the surface holds it.
        SDL_Surface* surface = SDL_GetWindowSurface(impl.window.get());
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            return shot;
        }
        shot.width = surface->w;
        shot.height = surface->h;
        shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < shot.width; ++x) {
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(row[x], surface->format, &r, &g, &b);
                shot.pixels.push_back((Rgb{r} << 16) | (Rgb{g} << 8) | b);
            }
        }
        return shot;
    }
    if (SDL_GetRendererOutputSize(impl.renderer.get(), &shot.width, &shot.height) == 0 &&
        shot.width > 0 && shot.height > 0) {
        // The back buffer after a present is undefined: draw it again and read that.
        impl.renderTexture();
        std::vector<Uint32> argb(static_cast<std::size_t>(shot.width) * shot.height);
        if (SDL_RenderReadPixels(impl.renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 argb.data(), shot.width * 4) == 0) {
            shot.pixels.reserve(argb.size());
            for (const Uint32 pixel : argb) {
                shot.pixels.push_back(pixel & 0xFFFFFFu);
            }
        } else {
            shot.width = 0;
            shot.height = 0;
        }
        SDL_RenderPresent(impl.renderer.get());
    }
    return shot;
}

Viewport SdlDevice::viewport() {
    return impl_->viewport();
}

bool SdlDevice::fullScreen() const {
    return impl_->fullScreen();
}

void SdlDevice::toggleFullScreen() {
    impl_->flush();
    impl_->toggleFullScreen();
    impl_->pump();
}

void SdlDevice::showNotice(std::string_view words) {
    // Longer than Print Screen's: it says why the form came again, which is read, not glanced.
    constexpr std::uint64_t shownMs = 15000;
    if (impl_->printScreen) {
        impl_->printScreen->showNotice(words, shownMs);
    }
}

void SdlDevice::takeFocus() {
    impl_->flush();
    impl_->takeFocus();
}

void SdlDevice::flush() {
    impl_->flush();
}

void SdlDevice::setShownHook(std::function<void()> hook) {
    impl_->onShown = std::move(hook);
}

Presentation SdlDevice::presentation() const {
    impl_->start();
    return impl_->presentation;
}

}  // namespace lpda
