// Where the chart's 640 x 480 goes in the viewer's window: the largest whole-number scale
// that fits, centred with black bars; a window too small for scale 1 shows it shrunk to fit,
// keeping its shape.
#pragma once

#include <cstdint>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

inline constexpr int kScreenWidthPx = 640;
inline constexpr int kScreenHeightPx = 480;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// Where the screen is drawn in an output of outputWidthPx x outputHeightPx (the window's
/// drawable size, larger than its size in window coordinates on a HiDPI display). An empty
/// output gives an empty rectangle.
ScreenRect fitScreen(int outputWidthPx, int outputHeightPx);

/// 32-bit pixels row by row, `pitchBytes` apart: a window surface.
struct ScreenPixels {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitchBytes = 0;
};

/// Writes the picture's top-left 640 x 480 into `place` of the output, `ink` where the picture
/// is set and `paper` elsewhere, enlarged by whole steps or shrunk by nearest neighbours, and
/// paints the rest of the output `paper` (the bars). Nothing outside the output is touched.
void drawScreen(const ChartPicture& picture, const ScreenRect& place, std::uint32_t ink,
                std::uint32_t paper, const ScreenPixels& output);

/// The largest whole-number scale at which the screen fits into an area of
/// areaWidthPx x areaHeightPx; at least 1.
int largestScale(int areaWidthPx, int areaHeightPx);

}  // namespace kurvbild
