// Where the 640 x 480 picture goes in a window: the largest whole-number scale that fits,
// centred with black bars; a window too small for scale 1 shows it shrunk to fit, keeping
// its shape. Pure maths, so the window code only applies it.
#pragma once

namespace lpda {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Viewport {
    /// The whole-number scale in use; 0 when the window is smaller than one picture.
    int scale = 0;
    /// Where the picture is drawn, in output pixels.
    PixelRect destination;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

/// The viewport for an output of outputWidthPx x outputHeightPx pixels (a window's drawable
/// size, which on a HiDPI display is larger than its size in window coordinates) showing a
/// picture of pictureWidthPx x pictureHeightPx. An empty output gives an empty destination.
Viewport fitViewport(int outputWidthPx, int outputHeightPx, int pictureWidthPx = 640,
                     int pictureHeightPx = 480);

/// The largest whole-number scale at which a window of the picture's size fits into an area
/// of areaWidth x areaHeight (a display's usable bounds less the window frame); at least 1.
int largestWindowScale(int areaWidth, int areaHeight, int pictureWidthPx = 640,
                       int pictureHeightPx = 480);

}  // namespace lpda
