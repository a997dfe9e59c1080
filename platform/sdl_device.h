// The real window: the console's indexed picture scaled by whole steps into a resizable,
// HiDPI-aware window (Alt+Enter: full screen), the keyboard as the PC key queue, the
// 18.2 Hz clock, and child processes run while the window stays alive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "platform/viewport.h"

namespace lpda {

/// How the picture reaches the window. The window surface needs no GPU renderer under it
/// (SDL_HINT_FRAMEBUFFER_ACCELERATION "0"): the frame is converted and scaled straight into
/// the window's pixels. The renderer path uploads the frame into a texture and lets SDL's
/// renderer (SDL_RENDER_DRIVER picks which) scale it.
enum class Presentation { windowSurface, renderer };

/// No display to show the window on: the video driver does not start, or SDL fell back to one
/// that shows nothing ("offscreen", "dummy") without SDL_VIDEODRIVER asking for it.
struct NoDisplay : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The presentation LPDA_PRESENT asks for ("renderer" or "surface"); the window surface when
/// it is not set.
Presentation requestedPresentation();

class SdlDevice : public Device {
  public:
    /// The window "lpdacalc", at the largest whole-number scale of 640 x 480 that fits the
    /// display. The video driver is started at the first call that needs the window (a wait,
    /// or a child, which runs meanwhile), and that call throws NoDisplay when there is no
    /// display, std::runtime_error when the window cannot be made; the window appears with the
    /// first picture.
    SdlDevice();
    /// The same with the presentation chosen by the caller (a benchmark compares both).
    explicit SdlDevice(Presentation presentation);
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    // Device
    /// The picture is drawn when the program next waits (see flush()). Frames narrower or
    /// lower than 640 x 480 (the 640 x 400 text screen) are shown centred in the 640 x 480
    /// area; of the window surface only the rows that differ from what the
    /// window shows are sent. No copy is kept: the window is drawn again from the frame given
    /// here (on expose, resize, full screen, and as a child's output arrives, which the
    /// console prints into that same frame), so its pixels must stay valid until the next
    /// present or the device's end.
    void present(const FrameView& frame, const Palette& palette) override;
    std::optional<Key> waitKey() override;
    std::optional<Key> pollKey() override;
    void discardKeys() override;
    bool keyPressed() override;
    void clearKeyPressed() override;
    bool abortRequested() override;
    std::uint64_t ticks() override;
    void waitUntil(std::optional<std::uint64_t> tick) override;
    /// Besides the output, the child gets in its environment SDL_VIDEO_WINDOW_POS="x,y" (this
    /// window's position), LPDA_WINDOW_SCALE (the whole-number scale of this window, in
    /// window coordinates) and LPDA_FULLSCREEN (1 or 0), so a child's window opens over this
    /// one (a child started before the window exists finds its place itself, centred as
    /// this window will be). The focus comes back here when the child ends. The abort key and
    /// closing the window end the child (SIGTERM, SIGKILL after a grace period); abortRequested()
    /// then tells the caller.
    ChildResult runChild(const std::vector<std::string>& argv,
                         const ChildOutput& onOutput) override;

    /// What the window shows now, in output pixels (0xRRGGBB), as a screenshot.
    struct Capture {
        int width = 0;
        int height = 0;
        std::vector<Rgb> pixels;
    };
    Capture capture();
    /// Where the 640 x 480 area lies in the output, and the scale in use.
    Viewport viewport();
    bool fullScreen() const;
    void toggleFullScreen();
    /// Puts a notice of the program's own in the window's title for a while (as the Print
    /// Screen key's notices); nothing before the window exists.
    void showNotice(std::string_view words);
    /// Raises the window and gives it the keyboard focus.
    void takeFocus();
    /// Puts the picture given to present() on the window now. The device does that itself
    /// whenever the program waits (a key, a pause, a child that runs a while); a picture
    /// replaced before any wait is never drawn.
    void flush();
    /// Called after every drawing of the window (for measuring).
    void setShownHook(std::function<void()> hook);
    /// The presentation in use (the window surface falls back to the renderer where the video
    /// driver offers no window surface).
    Presentation presentation() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lpda
