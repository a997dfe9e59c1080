// The real window: the console's indexed picture scaled by whole steps into a resizable,
// HiDPI-aware window (Alt+Enter: full screen), the keyboard as the PC key queue, the
// 18.2 Hz clock, and child processes run while the window stays alive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/device.h"
#include "platform/viewport.h"

namespace lpda {

class SdlDevice : public Device {
  public:
    /// Opens the window "lpdacalc" at the largest whole-number scale of 640 x 480 that fits
    /// the display. Throws std::runtime_error when no video driver can be started.
    SdlDevice();
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    // Device
    /// Frames narrower or lower than 640 x 480 (the 640 x 400 text screen) are shown centred
    /// in the 640 x 480 area. While a child runs, the last frame given here is shown again as
    /// output arrives (the console prints the output into that same frame), so its pixels
    /// must stay valid until the next present.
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
    /// one. The focus comes back here when the child ends.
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
    /// Raises the window and gives it the keyboard focus.
    void takeFocus();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lpda
