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

/// Writes the picture into `view.destination` of the output (the frame, at most 640 x 480,
/// centred in the 640 x 480 area, `black` around it) and returns the output rectangle that
/// now differs from what the output held: with `onlyChanges`, output rows that already hold
/// the right pixels are left alone and outside the rectangle (a band of whole rows); without,
/// everything is written and the rectangle is the whole destination. Nothing outside the
/// output is touched; a frame that is no whole picture shows black.
PixelRect scaleFrame(const FrameView& frame, const OutputColours& colours, std::uint32_t black,
                     const Viewport& view, const OutputPixels& output, bool onlyChanges = false);

/// Paints the output outside `view.destination` black (the bars).
void paintBars(const Viewport& view, std::uint32_t black, const OutputPixels& output);

}  // namespace lpda
