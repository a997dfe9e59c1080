// The indexed picture turned into output pixels (a window surface, a texture): each colour
// number through a 16-entry table of ready-made 32-bit pixels, enlarged by a whole-number
// scale, centred in the 640 x 480 area with black around it; shrunk by nearest neighbours
// when the output is smaller than one picture. No window library: the device hands in the
// memory to write.
#pragma once

#include <array>
#include <cstdint>

#include "console/device.h"
#include "platform/viewport.h"

namespace lpda {

inline constexpr int areaWidthPx = 640;
inline constexpr int areaHeightPx = 480;

/// The output pixel of each colour number, in the output's own format.
using OutputColours = std::array<std::uint32_t, 16>;

/// Memory of 32-bit pixels, row by row, `pitchBytes` from one row to the next.
struct OutputPixels {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitchBytes = 0;
};

/// Rows of the 640 x 480 area, [first, end).
struct AreaRows {
    int first = 0;
    int end = areaHeightPx;
    bool empty() const { return end <= first; }
    friend bool operator==(const AreaRows&, const AreaRows&) = default;
};

/// Writes the area rows `rows` of the picture into `view.destination` of the output (the
/// frame, at most 640 x 480, centred in the area; `black` around it) and returns the output
/// rectangle written. A shrunk view (scale 0) is always written whole. Nothing outside the
/// output is touched.
PixelRect scaleFrame(const FrameView& frame, const OutputColours& colours, std::uint32_t black,
                     const Viewport& view, const OutputPixels& output, AreaRows rows = {});

/// Paints the output outside `view.destination` black (the bars).
void paintBars(const Viewport& view, std::uint32_t black, const OutputPixels& output);

/// The area rows in which two frames of the same size differ (empty when they are equal).
AreaRows changedRows(const FrameView& before, const FrameView& after);

}  // namespace lpda
