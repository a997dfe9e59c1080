/*
 * Fits a picture into an output with integer maths: whole-number scaling where one copy fits,
 * otherwise a proportional shrink, then centring.
 */
#include "platform/viewport.h"

#include <algorithm>

namespace lpda {

Viewport fitViewport(int outputWidthPx, int outputHeightPx, int pictureWidthPx,
                     int pictureHeightPx) {
    Viewport viewport;
    if (outputWidthPx <= 0 || outputHeightPx <= 0 || pictureWidthPx <= 0 || pictureHeightPx <= 0) {
        return viewport;
    }
    // Division rounds down: 1920 x 1080 for 640 x 480 gives min(3, 2) = 2.
    viewport.scale = std::min(outputWidthPx / pictureWidthPx, outputHeightPx / pictureHeightPx);
    int width = 0;
    int height = 0;
    if (viewport.scale > 0) {
        width = pictureWidthPx * viewport.scale;
        height = pictureHeightPx * viewport.scale;
    } else {
        // Shrunk to fit: the side that limits takes the whole output, the other keeps the
        // shape (rounded down, so the picture never exceeds the output).
        const long long byWidth = static_cast<long long>(outputWidthPx) * pictureHeightPx;
        const long long byHeight = static_cast<long long>(outputHeightPx) * pictureWidthPx;
        // Compares the two side ratios cross-multiplied, in long long so the products cannot
        // overflow int. An output of 320 x 400 gives 153600 <= 256000, so the width is 320 and the
        // height 153600 / 640 = 240.
        if (byWidth <= byHeight) {
            width = outputWidthPx;
            height = static_cast<int>(byWidth / pictureWidthPx);
        } else {
            height = outputHeightPx;
            width = static_cast<int>(byHeight / pictureHeightPx);
        }
        // A very thin output can round a side to 0: 1 x 100 gives height 480 / 640 = 0, raised to
        // 1.
        width = std::max(width, 1);
        height = std::max(height, 1);
    }
    viewport.destination = {(outputWidthPx - width) / 2, (outputHeightPx - height) / 2, width,
                            height};
    return viewport;
}

int largestWindowScale(int areaWidth, int areaHeight, int pictureWidthPx, int pictureHeightPx) {
    if (pictureWidthPx <= 0 || pictureHeightPx <= 0) {
        return 1;
    }
    return std::max(1, std::min(areaWidth / pictureWidthPx, areaHeight / pictureHeightPx));
}

}  // namespace lpda
