/*
 * Works out how large the chart's screen appears and where, and paints it there pixel by pixel.
 * largestScale serves the choice of the window's size; once there is an output, fitScreen places
 * the screen in it and drawScreen fills that place and the bars around it.
 */
#include "kurvbild/viewport.h"

#include <algorithm>
#include <vector>

namespace kurvbild {

ScreenRect fitScreen(int outputWidthPx, int outputHeightPx) {
    if (outputWidthPx <= 0 || outputHeightPx <= 0) {
        return {};
    }
    // The tighter side decides. An output of 1500 x 1000 gives min(2, 2) = 2, hence 1280 x 960
    // placed at (110, 20).
    const int scale = std::min(outputWidthPx / kScreenWidthPx, outputHeightPx / kScreenHeightPx);
    int width = kScreenWidthPx * scale;
    int height = kScreenHeightPx * scale;
    if (scale == 0) {
        // Shrunk: the side that limits takes the whole output, the other keeps the shape,
        // rounded down so that the picture never spills over.
        const long long byWidth = static_cast<long long>(outputWidthPx) * kScreenHeightPx;
        const long long byHeight = static_cast<long long>(outputHeightPx) * kScreenWidthPx;
        // Compares width / 640 with height / 480, multiplied out to stay in whole numbers. For 320
        // x 400 that is 153600 against 256000: the width limits, and the height becomes 153600 /
        // 640 = 240.
        if (byWidth <= byHeight) {
            width = outputWidthPx;
            height = std::max(static_cast<int>(byWidth / kScreenWidthPx), 1);
        } else {
            height = outputHeightPx;
            width = std::max(static_cast<int>(byHeight / kScreenHeightPx), 1);
        }
    }
    return {(outputWidthPx - width) / 2, (outputHeightPx - height) / 2, width, height};
}

void drawScreen(const ChartPicture& picture, const ScreenRect& place, std::uint32_t ink,
                std::uint32_t paper, const ScreenPixels& output) {
    if (output.pixels == nullptr) {
        return;
    }
    // Rows are found by bytes, since the pitch may be larger than width x 4.
    const auto rowAt = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(output.pixels) +
                                                static_cast<std::ptrdiff_t>(y) * output.pitchBytes);
    };
    // A place that reaches past the output is clipped here, so the loops below stay inside each
    // row.
    const int left = std::clamp(place.x, 0, output.width);
    const int right = std::clamp(place.x + place.width, 0, output.width);
    const int top = std::clamp(place.y, 0, output.height);
    const int bottom = std::clamp(place.y + place.height, 0, output.height);
    // Which picture column each output column shows.
    std::vector<int> sourceX(static_cast<std::size_t>(std::max(right - left, 0)));
    // Counted from the unclipped place.x, so clipping does not shift the picture. At scale 2,
    // output columns 0 and 1 show column 0, and 2 and 3 show column 1. The loop runs only if left
    // < right, which also means that place.width is not 0.
    for (int x = left; x < right; ++x) {
        sourceX[static_cast<std::size_t>(x - left)] =
            static_cast<int>(static_cast<long long>(x - place.x) * kScreenWidthPx / place.width);
    }
    const bool covers = picture.width >= kScreenWidthPx && picture.height >= kScreenHeightPx;
    for (int y = 0; y < output.height; ++y) {
        std::uint32_t* row = rowAt(y);
        // Rows in the upper or lower bar, or all rows when no column is visible. Past this point
        // place.height is above 0, so the divisions below hold.
        if (y < top || y >= bottom || left >= right) {
            std::fill(row, row + output.width, paper);
            continue;
        }
        std::fill(row, row + left, paper);
        std::fill(row + right, row + output.width, paper);
        const int pictureY =
            static_cast<int>(static_cast<long long>(y - place.y) * kScreenHeightPx / place.height);
        // Needs y > top: the row above the first picture row is a bar or lies outside the output.
        // At scale 2 every second row is such a copy.
        if (y > top && pictureY == static_cast<int>(static_cast<long long>(y - 1 - place.y) *
                                                    kScreenHeightPx / place.height)) {
            // The same picture row as the output row above: copy it.
            std::copy(rowAt(y - 1) + left, rowAt(y - 1) + right, row + left);
            continue;
        }
        if (covers) {
            // Every shown column lies inside the picture: no check per pixel.
            const std::uint8_t* bits =
                picture.bits.data() + static_cast<std::ptrdiff_t>(pictureY) * picture.width;
            for (int x = left; x < right; ++x) {
                row[x] = bits[sourceX[static_cast<std::size_t>(x - left)]] != 0 ? ink : paper;
            }
            continue;
        }
        for (int x = left; x < right; ++x) {
            row[x] =
                picture.at(sourceX[static_cast<std::size_t>(x - left)], pictureY) ? ink : paper;
        }
    }
}

// Areas smaller than the screen, even negative ones left after taking off a frame allowance, give
// 1, so the window may then exceed the area.
int largestScale(int areaWidthPx, int areaHeightPx) {
    return std::max(1, std::min(areaWidthPx / kScreenWidthPx, areaHeightPx / kScreenHeightPx));
}

}  // namespace kurvbild
