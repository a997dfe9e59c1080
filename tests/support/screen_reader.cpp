/*
 * Decodes a copied frame of colour indices back into characters by matching the pixels of each
 * cell against the font. The constructors copy the pixels, so later drawing does not change what a
 * reader returns. Decoding happens in cell(), which reads through pixel(); the text functions turn
 * its results into UTF-8, and shows() compares them with an expected text, stopping at the first
 * cell that differs.
 */
#include "tests/support/screen_reader.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "console/cp437.h"
#include "console/font.h"

namespace lpda::testing {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Several codes share a glyph (the blanks 0x00, 0x20 and 0xFF, say): a printable code is
// preferred, the lowest first, and a control code only when it has no printable twin.
std::array<std::uint8_t, 256> lookupOrder() {
    std::array<std::uint8_t, 256> order{};
    std::size_t next = 0;
    // The counter is an int because a std::uint8_t can't pass 0xFF, so the loop would never end.
    // These 224 codes and the 32 below fill the 256 places exactly.
    for (int code = 0x20; code <= 0xFF; ++code) {
        order[next++] = static_cast<std::uint8_t>(code);
    }
    for (int code = 0x00; code < 0x20; ++code) {
        order[next++] = static_cast<std::uint8_t>(code);
    }
    return order;
}

std::string utf8OfCell(const ScreenReader::Cell& cell) {
    if (!cell.decoded) {
        return std::string(replacementCharacter);
    }
    return utf8FromCp437(std::string(1, static_cast<char>(cell.code)));
}

std::string describe(const ScreenReader::Cell& cell) {
    // Tested before the colour, since an undecodable cell also keeps colour -1 and would pass for
    // an empty one.
    if (!cell.decoded) {
        return "an undecodable cell";
    }
    if (cell.colour < 0) {
        return "an empty cell";
    }
    std::ostringstream out;
    out << "'" << utf8OfCell(cell) << "' (code " << static_cast<int>(cell.code) << ") in colour "
        << cell.colour;
    return out.str();
}

}  // namespace

ScreenReader::ScreenReader(const Console& console) : ScreenReader(console.frame()) {}

ScreenReader::ScreenReader(const FrameView& frame)
    : pixels_(frame.pixels.begin(), frame.pixels.end()),
      width_(frame.width),
      height_(frame.height) {}

ScreenReader::Cell ScreenReader::cell(int row, int column) const {
    Cell result;
    // A cell outside the picture counts as undecodable, not empty, so a wrong position can't pass
    // for a blank.
    if (row < 1 || row > rows() || column < 1 || column > width_ / cellWidthPx) {
        result.decoded = false;
        return result;
    }
    const int left = (column - 1) * cellWidthPx;
    const int top = (row - 1) * cellHeightPx;
    int ink = 0;
    Glyph bitmap{};
    for (int y = 0; y < cellHeightPx; ++y) {
        for (int x = 0; x < cellWidthPx; ++x) {
            const int colour = pixel(left + x, top + y);
            if (colour == 0) {
                continue;
            }
            if (ink != 0 && colour != ink) {
                result.decoded = false;  // two colours in one cell: no text does that
                return result;
            }
            ink = colour;
            // The leftmost pixel is the highest bit: x = 0 sets 0x80, x = 7 sets 0x01.
            bitmap[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
    }
    // Returns before the lookup, which would match a blank glyph and report colour 0; shows()
    // knows blanks by a colour below 0.
    if (ink == 0) {
        return result;  // empty: ' ' without a colour
    }
    static const std::array<std::uint8_t, 256> order = lookupOrder();
    for (const std::uint8_t code : order) {
        if (vgaFont[code] == bitmap) {
            result.code = code;
            result.colour = ink;
            return result;
        }
    }
    result.decoded = false;
    return result;
}

std::string ScreenReader::text(int row, int column, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) {
        out += utf8OfCell(cell(row, column + i));
    }
    return out;
}

std::string ScreenReader::row(int row) const {
    return text(row, 1, width_ / cellWidthPx);
}

std::string ScreenReader::dump() const {
    std::string out;
    for (int r = 1; r <= rows(); ++r) {
        std::string line = row(r);
        // In a row of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased. The row still keeps its place as an empty line.
        line.erase(line.find_last_not_of(' ') + 1);
        if (r > 1) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

::testing::AssertionResult ScreenReader::shows(int row, int column, std::string_view utf8,
                                               int colour) const {
    // One byte per character from here on, so the index also counts cells: "Ä" is two bytes in
    // UTF-8 but one here.
    const std::string expected = cp437FromUtf8(utf8);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int at = column + static_cast<int>(i);
        const Cell found = cell(row, at);
        const auto code = static_cast<std::uint8_t>(expected[i]);
        const bool blank = code == ' ';
        const bool matches =
            found.decoded &&
            (blank ? found.colour < 0 : found.code == code && found.colour == colour);
        if (!matches) {
            Cell wanted;
            wanted.code = code;
            wanted.colour = blank ? -1 : colour;
            return ::testing::AssertionFailure()
                   << "cell (" << row << ", " << at << "): expected " << describe(wanted)
                   << ", found " << describe(found) << "\nrow " << row << " reads: \""
                   << this->row(row) << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

std::uint8_t ScreenReader::pixel(int x, int y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        return 0;
    }
    // Rows lie one after another without padding: at width 640, pixel (3, 2) is at 2 * 640 + 3 =
    // 1283.
    return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

}  // namespace lpda::testing
