// The chart as a two-colour raster: one byte per pixel, 1 for white drawing, 0 for the black
// background. Reads outside the picture give black and writes there are dropped, so drawing
// code can clip by simply drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kurvbild {

/// A rectangle of pixels, both corners included.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left || bottom < top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class ChartPicture {
  public:
    ChartPicture(int widthPx, int heightPx)
        : width(widthPx),
          height(heightPx),
          bits(static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx), 0) {}

    bool at(int x, int y) const { return inside(x, y) && bits[index(x, y)] != 0; }
    void set(int x, int y) {
        if (inside(x, y)) {
            bits[index(x, y)] = 1;
        }
    }
    void clear(int x, int y) {
        if (inside(x, y)) {
            bits[index(x, y)] = 0;
        }
    }
    void fill(const PixelBox& box) {
        for (int y = box.top; y <= box.bottom; ++y) {
            for (int x = box.left; x <= box.right; ++x) {
                set(x, y);
            }
        }
    }
    void clear(const PixelBox& box) {
        for (int y = box.top; y <= box.bottom; ++y) {
            for (int x = box.left; x <= box.right; ++x) {
                clear(x, y);
            }
        }
    }

    int width;
    int height;
    std::vector<std::uint8_t> bits;

  private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

}  // namespace kurvbild
