// The screen of a program that waits in the line editor, read as it looks with the cursor
// blinked off.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "tests/support/screen_reader.h"

namespace lpda::testing {

/// The line editor shows its cursor by inverting the cell it waits in (c becomes 15 - c);
/// this reads the picture with that cell restored.
inline ScreenReader screenAtPrompt(const Console& console) {
    const FrameView frame = console.frame();
    std::vector<std::uint8_t> pixels(frame.pixels.begin(), frame.pixels.end());
    const int left = (console.cursorColumn() - 1) * cellWidthPx;
    const int top = (console.cursorRow() - 1) * cellHeightPx;
    for (int y = top; y < top + cellHeightPx; ++y) {
        for (int x = left; x < left + cellWidthPx; ++x) {
            std::uint8_t& pixel = pixels[static_cast<std::size_t>(y * frame.width + x)];
            pixel = static_cast<std::uint8_t>(15 - pixel);
        }
    }
    return ScreenReader(FrameView{pixels, frame.width, frame.height});
}

}  // namespace lpda::testing
