// The viewer's window settings, read from the environment as lpdacalc reads them for its own
// window, so that the chart opens like the calculator's screen and over it.
#pragma once

#include <optional>

namespace kurvbild {

/// The scale asked for by LPDA_WINDOW_SCALE: a whole number from 1 to 16; nothing when the
/// variable is unset or holds anything else.
std::optional<int> requestedWindowScale(const char* value);

/// Full screen on the desktop's resolution, asked for by LPDA_FULLSCREEN=1.
bool fullScreenRequested(const char* value);

struct WindowPosition {
    bool centred = false;
    int x = 0;
    int y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

/// The window position asked for by SDL_VIDEO_WINDOW_POS: "x,y" in screen coordinates
/// (blanks allowed around the numbers) or "center"; nothing when unset or unreadable.
std::optional<WindowPosition> requestedWindowPosition(const char* value);

}  // namespace kurvbild
