// Whether a window will be seen: SDL falls back to a video driver that shows nothing
// ("offscreen") when there is no display, and a program would then wait for keys from a
// window nobody can see.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lpda {

/// What decides whether there is a display: the video driver asked for and the displays named.
/// Null pointers stand for variables that are not set.
struct DisplayEnvironment {
    const char* videoDriver = nullptr;     // SDL_VIDEODRIVER: a driver or a comma-separated list
    const char* x11Display = nullptr;      // DISPLAY
    const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY

    /// The process's own environment.
    static DisplayEnvironment current();
};

/// Whether SDL's video driver of this name shows nothing anyone could see ("offscreen",
/// "dummy").
bool showsNothing(std::string_view driver);

/// Whether SDL_VIDEODRIVER asks for drivers that show nothing and for no other: no window is
/// to come, so there is no need to start one.
bool onlyBlindDriversAsked(const DisplayEnvironment& environment);

/// Why the video driver SDL started (`driver`, empty when none) shows no window: it is one that
/// shows nothing, and SDL_VIDEODRIVER did not ask for it, so SDL took it for want of a display.
/// The reason reads "no display (DISPLAY is not set)" or names the display that could not be
/// opened. Nothing when the window will be seen, or when a driver that shows nothing was asked
/// for (a test, a benchmark, a run without a screen on purpose).
std::optional<std::string> missingDisplay(std::string_view driver,
                                          const DisplayEnvironment& environment);

}  // namespace lpda
