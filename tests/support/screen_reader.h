// Reads a screen back as a user sees it: each 8 x 16 cell decoded against the font into a
// character and its colour, single pixels, and a whole screen as lines of text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace lpda::testing {

class ScreenReader {
  public:
    /// A copy of the console's current picture (graphics: 30 rows; text mode: 25 rows).
    explicit ScreenReader(const Console& console);
    /// A copy of any indexed picture (a frame the headless device recorded, say).
    ScreenReader(const FrameView& frame);

    struct Cell {
        /// The code page 437 code whose glyph the cell shows; ' ' for a cell of colour 0
        /// only; '\x01'... never guessed: an undecodable cell gives `decoded` false.
        std::uint8_t code = ' ';
        /// The glyph's colour; -1 for an empty cell.
        int colour = -1;
        bool decoded = true;
    };

    /// Row and column from 1.
    Cell cell(int row, int column) const;
    /// The characters of `length` cells from (row, column), as UTF-8; an undecodable cell
    /// reads as U+FFFD.
    std::string text(int row, int column, int length) const;
    /// A whole row of 80 cells as UTF-8.
    std::string row(int row) const;
    /// Every row, each as UTF-8 with trailing blanks removed, joined by "\n".
    std::string dump() const;

    /// Checks that the cells from (row, column) show `utf8` in `colour` (blanks in the text
    /// are cells that are empty, whatever colour they were printed in).
    ::testing::AssertionResult shows(int row, int column, std::string_view utf8, int colour) const;

    std::uint8_t pixel(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    int rows() const { return height_ / cellHeightPx; }

  private:
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace lpda::testing
