/*
 * Draws a picture of colour numbers into 32-bit output memory one row at a time. scaleFrame checks
 * its input and picks one of two paths, enlarging by a whole number or shrinking. Both have
 * areaRow build a 640-pixel row with its black margins, stretch or thin that row in a buffer of
 * their own, and copy the part that lies inside the output. Both also keep a band of the rows
 * written, which becomes the returned rectangle. paintBars covers what lies outside the
 * destination and is called separately.
 */
#include "platform/frame_scaler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LPDA_HAVE_SSSE3_PATH 1
#endif

namespace lpda {

namespace {

// A negative size counts as 0, so the callers can take these values as lying within the area.
int shownWidth(const FrameView& frame) {
    return std::clamp(frame.width, 0, areaWidthPx);
}
int shownHeight(const FrameView& frame) {
    return std::clamp(frame.height, 0, areaHeightPx);
}

// The pitch is in bytes and may be more than width * 4, so the step is made on a byte pointer
// before casting back.
std::uint32_t* outputRow(const OutputPixels& output, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(output.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * output.pitchBytes);
}

// The mask keeps the index within the 16 table entries whatever the source byte holds.
void convertScalar(const std::uint8_t* source, int count, const OutputColours& colours,
                   std::uint32_t* target) {
    for (int x = 0; x < count; ++x) {
        target[x] = colours[source[x] & 0x0F];
    }
}

#if defined(LPDA_HAVE_SSSE3_PATH)
// Sixteen colour numbers at a time: each byte of the output pixel is looked up in a
// 16-byte table of its own (one byte shuffle), and the four byte planes are interleaved.
__attribute__((target("ssse3"))) void convertSsse3(const std::uint8_t* source, int count,
                                                   const OutputColours& colours,
                                                   std::uint32_t* target) {
    // planes[b][i] is byte b of colour i, lowest byte first: a colour 0x11223344 puts 0x44 in
    // plane 0 and 0x11 in plane 3.
    alignas(16) std::uint8_t planes[4][16];
    for (int i = 0; i < 16; ++i) {
        for (int byte = 0; byte < 4; ++byte) {
            planes[byte][i] =
                static_cast<std::uint8_t>(colours[static_cast<std::size_t>(i)] >> (8 * byte));
        }
    }
    const __m128i plane0 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i plane1 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i plane2 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i plane3 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        // The byte shuffle gives 0 for an index with its top bit set, so the mask is needed to
        // match convertScalar. The load is unaligned because a row may start at any address.
        const __m128i index =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)), low4);
        const __m128i b0 = _mm_shuffle_epi8(plane0, index);
        const __m128i b1 = _mm_shuffle_epi8(plane1, index);
        const __m128i b2 = _mm_shuffle_epi8(plane2, index);
        const __m128i b3 = _mm_shuffle_epi8(plane3, index);
        // First bytes 0 and 1, and bytes 2 and 3, are paired; then the 16-bit pairs are joined
        // into whole pixels. The four stores hold pixels 0-3, 4-7, 8-11 and 12-15, in that order.
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1);
        const __m128i high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3);
        const __m128i high23 = _mm_unpackhi_epi8(b2, b3);
        auto* out = reinterpret_cast<__m128i*>(target + x);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    }
    // The remainder of fewer than 16 pixels: with a count of 37, two rounds do 32 and this call
    // does 5.
    convertScalar(source + x, count - x, colours, target + x);
}

// Asked once at start-up. convertSsse3 is compiled for SSSE3 whatever the rest of the build
// targets, so it may run only when this is true.
const bool haveSsse3 = __builtin_cpu_supports("ssse3");
#endif

/// One row of colour numbers into output pixels.
void convert(const std::uint8_t* source, int count, const OutputColours& colours,
             std::uint32_t* target) {
#if defined(LPDA_HAVE_SSSE3_PATH)
    if (haveSsse3) {
        convertSsse3(source, count, colours, target);
        return;
    }
#endif
    convertScalar(source, count, colours, target);
}

/// Area row `y` (0-479) at scale 1 into `target` (640 pixels): the frame's row or black.
void areaRow(const FrameView& frame, int y, const OutputColours& colours, std::uint32_t black,
             std::uint32_t* target) {
    // A 320 x 200 frame gets offsetX 160 and starts at area row 140, so rows 140 to 339 show it
    // and the others are black. With a height of 0 every row is black.
    const int width = shownWidth(frame);
    const int height = shownHeight(frame);
    const int offsetX = (areaWidthPx - width) / 2;
    const int sourceY = y - (areaHeightPx - height) / 2;
    if (sourceY < 0 || sourceY >= height) {
        std::fill(target, target + areaWidthPx, black);
        return;
    }
    std::fill(target, target + offsetX, black);
    // Rows in the frame lie frame.width apart, so the step uses that and not the clamped width.
    convert(frame.pixels.data() + static_cast<std::ptrdiff_t>(sourceY) * frame.width, width,
            colours, target + offsetX);
    std::fill(target + offsetX + width, target + areaWidthPx, black);
}

// Each edge is clamped by itself: x -20 with width 100 in an output 60 wide becomes x 0, width 60.
// A rectangle wholly outside ends up with no width or no height.
PixelRect clipToOutput(const PixelRect& rect, const OutputPixels& output) {
    const int left = std::clamp(rect.x, 0, output.width);
    const int top = std::clamp(rect.y, 0, output.height);
    const int right = std::clamp(rect.x + rect.width, 0, output.width);
    const int bottom = std::clamp(rect.y + rect.height, 0, output.height);
    return {left, top, right - left, bottom - top};
}

/// Grows `band` (rows [top, bottom) of the output) by output row y.
void include(int& top, int& bottom, int y) {
    top = std::min(top, y);
    bottom = std::max(bottom, y + 1);
}

// The destination must be no wider than 640 * scale, because the copied pixels come from a line
// buffer of that length.
PixelRect scaleWhole(const FrameView& frame, const OutputColours& colours, std::uint32_t black,
                     const Viewport& view, const OutputPixels& output, bool onlyChanges) {
    const int scale = view.scale;
    const PixelRect& place = view.destination;
    const PixelRect inside = clipToOutput(place, output);
    if (inside.width <= 0 || inside.height <= 0) {
        return {};
    }
    std::vector<std::uint32_t> line(static_cast<std::size_t>(areaWidthPx) * scale);
    const std::size_t shownBytes = static_cast<std::size_t>(inside.width) * sizeof(std::uint32_t);
    // The first visible pixel of the widened line: with the destination at x -20, the first 20
    // pixels are skipped.
    const std::uint32_t* shown = line.data() + (inside.x - place.x);
    // An empty band, top below bottom, so that the first include sets both ends.
    int top = output.height;
    int bottom = 0;
    for (int y = 0; y < areaHeightPx; ++y) {
        const int first = place.y + y * scale;
        // Area rows wholly outside the output are skipped before any conversion work.
        if (first + scale <= inside.y || first >= inside.y + inside.height) {
            continue;
        }
        // The row at scale 1, then widened in place from its end.
        areaRow(frame, y, colours, black, line.data());
        if (scale == 2) {
            // Pixel x lands at 2x and 2x + 1, never left of x, so going right to left overwrites
            // no pixel that is still to be read.
            for (int x = areaWidthPx - 1; x >= 0; --x) {
                line[2 * x] = line[2 * x + 1] = line[static_cast<std::size_t>(x)];
            }
        } else if (scale > 2) {
            for (int x = areaWidthPx - 1; x >= 0; --x) {
                std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(x) * scale, scale,
                            line[static_cast<std::size_t>(x)]);
            }
        }
        // One widened line serves `scale` output rows: at scale 3 and place.y 0, area row 10 fills
        // rows 30 to 32. Each is checked again, as the output's edge may cut through the group.
        for (int dy = 0; dy < scale; ++dy) {
            const int outY = first + dy;
            if (outY < inside.y || outY >= inside.y + inside.height) {
                continue;
            }
            std::uint32_t* target = outputRow(output, outY) + inside.x;
            // The comparison reads the output itself, so it depends on that memory still holding
            // what was drawn before.
            if (onlyChanges && std::memcmp(target, shown, shownBytes) == 0) {
                continue;
            }
            std::memcpy(target, shown, shownBytes);
            include(top, bottom, outY);
        }
    }
    // No row was written. Otherwise the band runs from the first to the last written row and may
    // hold unchanged rows between: changes in rows 10 and 50 give a height of 41.
    if (bottom <= top) {
        return {};
    }
    return {inside.x, top, inside.width, bottom - top};
}

PixelRect scaleShrunk(const FrameView& frame, const OutputColours& colours, std::uint32_t black,
                      const Viewport& view, const OutputPixels& output, bool onlyChanges) {
    const PixelRect written = clipToOutput(view.destination, output);
    if (written.width <= 0 || written.height <= 0) {
        return {};
    }
    const PixelRect& place = view.destination;
    // The source column of each destination column, worked out once for all rows. At width 320,
    // column 10 reads area column 20 and the last, 319, reads 638; as x stays below the width, the
    // result stays below 640. The long long keeps the product from overflowing.
    std::vector<int> sourceX(static_cast<std::size_t>(place.width));
    for (int x = 0; x < place.width; ++x) {
        sourceX[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<long long>(x) * areaWidthPx / place.width);
    }
    std::vector<std::uint32_t> line(areaWidthPx);
    std::vector<std::uint32_t> shrunk(static_cast<std::size_t>(written.width));
    // No area row is -1, so the first pass always builds a line. Area rows never go backwards
    // here, so remembering the latest one is enough to avoid building it twice.
    int lineY = -1;
    int top = output.height;
    int bottom = 0;
    for (int y = written.y; y < written.y + written.height; ++y) {
        const int areaY =
            static_cast<int>(static_cast<long long>(y - place.y) * areaHeightPx / place.height);
        if (areaY != lineY) {
            areaRow(frame, areaY, colours, black, line.data());
            lineY = areaY;
        }
        for (int x = 0; x < written.width; ++x) {
            // x counts from the clipped left edge but the table from the destination's own, hence
            // the shift by written.x - place.x.
            shrunk[static_cast<std::size_t>(x)] = line[static_cast<std::size_t>(
                sourceX[static_cast<std::size_t>(x + written.x - place.x)])];
        }
        std::uint32_t* target = outputRow(output, y) + written.x;
        const std::size_t bytes = shrunk.size() * sizeof(std::uint32_t);
        if (onlyChanges && std::memcmp(target, shrunk.data(), bytes) == 0) {
            continue;
        }
        std::memcpy(target, shrunk.data(), bytes);
        include(top, bottom, y);
    }
    if (bottom <= top) {
        return {};
    }
    return {written.x, top, written.width, bottom - top};
}

}  // namespace

PixelRect scaleFrame(const FrameView& frame, const OutputColours& colours, std::uint32_t black,
                     const Viewport& view, const OutputPixels& output, bool onlyChanges) {
    // scaleShrunk divides by the destination's width and height, so zero must be turned away here.
    if (output.pixels == nullptr || view.destination.width <= 0 || view.destination.height <= 0) {
        return {};
    }
    // Negative sizes are raised to 0 before the cast, which would otherwise make them huge.
    const std::size_t needed = static_cast<std::size_t>(std::max(frame.width, 0)) *
                               static_cast<std::size_t>(std::max(frame.height, 0));
    FrameView shown = frame;
    // A frame higher than 480 is not refused: areaRow shows its first 480 rows.
    if (frame.pixels.size() < needed || frame.width > areaWidthPx) {
        shown = {};  // not a whole picture (or wider than the area): black
    }
    // A scale of 0 or less selects shrinking; scaleWhole needs at least 1 for its buffer and
    // loops.
    if (view.scale <= 0) {
        return scaleShrunk(shown, colours, black, view, output, onlyChanges);
    }
    return scaleWhole(shown, colours, black, view, output, onlyChanges);
}

void paintBars(const Viewport& view, std::uint32_t black, const OutputPixels& output) {
    if (output.pixels == nullptr) {
        return;
    }
    // For a 1920 x 1080 output and a 1280 x 960 destination at (320, 60), rows 0-59 and 1020-1079
    // turn wholly black and the rows between get 320 black pixels at each side. The destination's
    // own pixels are left as they are.
    const PixelRect inside = clipToOutput(view.destination, output);
    for (int y = 0; y < output.height; ++y) {
        std::uint32_t* row = outputRow(output, y);
        if (y < inside.y || y >= inside.y + inside.height || inside.width <= 0) {
            std::fill(row, row + output.width, black);
            continue;
        }
        std::fill(row, row + inside.x, black);
        std::fill(row + inside.x + inside.width, row + output.width, black);
    }
}

}  // namespace lpda
