// The X display as a user meets it: windows found by their names, keys typed through the X
// server (xdotool), and the pictures they show taken back (ImageMagick's import) as indexed
// 640 x 480 screens in the 16 VGA colours.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "tests/support/screen_reader.h"

namespace lpda::e2e {

/// Why windows cannot be driven here (no display, a tool missing), or nothing when they can.
std::optional<std::string> whyNoDesktop();

/// A window's picture brought back to the program's own 640 x 480 pixels in colour numbers.
struct IndexedScreen {
    int scale = 1;  // window pixels per screen pixel
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480);

    FrameView view() const { return {pixels, 640, 480}; }
    friend bool operator==(const IndexedScreen&, const IndexedScreen&) = default;
};

/// Reads a PNG of a whole window: its width must be a whole multiple of 640 and its height the
/// same multiple of 480, every block of scale x scale pixels one colour, and every colour one
/// of the standard VGA palette. Throws E2eError saying what is wrong otherwise.
IndexedScreen indexedScreenFromPng(const std::filesystem::path& png);

class Desktop {
  public:
    /// Screenshots go to `scratch`, a folder of the test's own.
    explicit Desktop(std::filesystem::path scratch) : scratch_(std::move(scratch)) {}

    /// The id of the visible window named exactly `name` (of process `pid` when given), if
    /// there is one now.
    std::optional<std::string> findWindow(std::string_view name,
                                          std::optional<pid_t> pid = std::nullopt) const;
    /// Gives the window the input focus and presses the keys (xdotool names: Return, F1,
    /// ctrl+Pause, ...) one after another.
    void press(const std::string& window, const std::vector<std::string>& keys) const;
    /// Gives the window the input focus and types the text as keys.
    void type(const std::string& window, std::string_view text) const;
    /// The windows of that exact name, visible or not, with their processes: for the message
    /// of a test that did not find the window it waited for.
    std::string describeWindows(std::string_view name) const;
    /// The window's picture now; nothing when it cannot be taken (the window has gone).
    std::optional<IndexedScreen> shoot(const std::string& window) const;
    /// Pictures of the window until one passes `ready` and the next is the same (so that it
    /// is not caught half drawn), `stillRunning` called before each (it throws when the
    /// program has gone) and `pause` between them while none passes; throws E2eError with the
    /// last picture's text once `patience` has passed.
    testing::ScreenReader awaitSteadyScreen(
        const std::string& window, std::string_view what,
        const std::function<bool(const testing::ScreenReader&)>& ready,
        const std::function<void()>& stillRunning, std::chrono::steady_clock::duration patience,
        std::chrono::milliseconds pause) const;

  private:
    std::filesystem::path scratch_;
};

}  // namespace lpda::e2e
