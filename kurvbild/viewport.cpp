#include "kurvbild/viewport.h"

#include <algorithm>

namespace kurvbild {

ScreenRect fitScreen(int outputWidthPx, int outputHeightPx) {
    if (outputWidthPx <= 0 || outputHeightPx <= 0) {
        return {};
    }
    const int scale = std::min(outputWidthPx / kScreenWidthPx, outputHeightPx / kScreenHeightPx);
    int width = kScreenWidthPx * scale;
    int height = kScreenHeightPx * scale;
    if (scale == 0) {
        // Shrunk: the side that limits takes the whole output, the other keeps the shape,
        // rounded down so that the picture never spills over.
        const long long byWidth = static_cast<long long>(outputWidthPx) * kScreenHeightPx;
        const long long byHeight = static_cast<long long>(outputHeightPx) * kScreenWidthPx;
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

int largestScale(int areaWidthPx, int areaHeightPx) {
    return std::max(1, std::min(areaWidthPx / kScreenWidthPx, areaHeightPx / kScreenHeightPx));
}

}  // namespace kurvbild
