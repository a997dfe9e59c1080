// The side-view page: its header and labels, every shape of the schematic by the pixels that
// show it, and the state the page leaves for the text below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/font.h"
#include "console/headless_device.h"
#include "info/info.h"
#include "tests/support/screen_reader.h"

namespace {

using lpda::testing::ScreenReader;

// GoogleTest builds a new fixture object for each test and calls SetUp before its body, so every
// test below looks at a page drawn on its own new console.
class SideView : public ::testing::Test {
  protected:
    void SetUp() override { lpda::showSideView(console); }

    lpda::HeadlessDevice device;
    lpda::Console console{device};
};

// Rows and columns count from 1. The text is converted to CP437 where single cells are compared,
// so that one byte stands for one cell.
struct Label {
    int row;
    int column;
    std::string text;  // UTF-8
    int colour;
};

TEST_F(SideView, HeaderAndCaptionStandWhereTheyBelong) {
    // Rows the drawing does not reach: every cell, blanks included, as printed.
    const std::vector<Label> labels{
        {2, 28, " LPDA V 7e von QX7ZRB", 14},
        {3, 4, "         B E R E C H N U N G   L O G A R.- P E R I O D I S C H E R  ", 14},
        {17, 35, "Seitenansicht             von vorn", 13},
    };
    // The caption can be compared with its blanks although the lower limit line passes through row
    // 17 (y 256 to 271). The line does so left of about x 222, while the caption starts in column
    // 35, at x 272, where the line has already risen to about y 249.
    const ScreenReader screen(console);
    for (const Label& label : labels) {
        EXPECT_TRUE(screen.shows(label.row, label.column, label.text, label.colour))
            << "row " << label.row;
    }
}

TEST_F(SideView, LabelsTheDrawingCrossesKeepTheirCharacters) {
    // The limit lines and the element bars run through blank cells of these rows, so only the
    // printed characters are compared.
    const std::vector<Label> labels{
        {4, 4, "                       D I P O L A N T E N N E N", 14},
        {9, 4, "Element  1          2         3        4      5      6", 13},
        {12, 4, "           --Abst.1--     A2       A3      A4     A5", 13},
    };
    const ScreenReader screen(console);
    for (const Label& label : labels) {
        // Gives one byte per cell, so that label.column + i is the column of character i.
        const std::string cp437 = lpda::cp437FromUtf8(label.text);
        for (std::size_t i = 0; i < cp437.size(); ++i) {
            if (cp437[i] == ' ') {
                continue;
            }
            const int column = label.column + static_cast<int>(i);
            // The label starts in column 4 and its 6 is at position 53, hence column 57. With a
            // pixel column of element 6 in it, the cell no longer matches the digit's glyph.
            if (label.row == 9 && column == 57) {
                continue;  // shares its last pixel column with element 6: see below
            }
            const ScreenReader::Cell cell = screen.cell(label.row, column);
            // The cast matters for codes above 127: a plain char may be signed and would then
            // compare as a negative number.
            EXPECT_EQ(cell.code, static_cast<std::uint8_t>(cp437[i]))
                << "row " << label.row << " column " << column << " reads \""
                << screen.row(label.row) << "\"";
            EXPECT_EQ(cell.colour, label.colour) << "row " << label.row << " column " << column;
        }
    }
    // Each element number ends just left of its element.
    EXPECT_EQ(screen.text(9, 13, 1), "1");
    // Ten characters from column 15 cover x 112 to 191. That lies between element 1, which ends at
    // x 109, and element 2, which starts at x 195, so the whole text can be read as one piece.
    EXPECT_EQ(screen.text(12, 15, 10), "--Abst.1--");
}

TEST_F(SideView, ElementSixStandsOnTheLastPixelColumnOfItsNumber) {
    // Digit 6 in column 57 covers x 448-455; element 6 starts at x 455 and is drawn later.
    const lpda::Glyph& six = lpda::vgaFont['6'];
    // Row 9 starts at y 8 * 16 = 128. The upper half of element 6 spans y 111 to 158 and so covers
    // all 16 lines of the digit.
    for (int y = 0; y < lpda::cellHeightPx; ++y) {
        // Stops after seven of the eight pixel columns. The eighth is x 455, which the check after
        // this loop expects in the element's colour on every line, whatever the glyph has there.
        for (int x = 0; x < lpda::cellWidthPx - 1; ++x) {
            const bool ink = (six[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
            EXPECT_EQ(console.pixel(448 + x, 128 + y), ink ? 13 : 0)
                << "x " << 448 + x << " y " << 128 + y;
        }
        EXPECT_EQ(console.pixel(455, 128 + y), 10) << "y " << 128 + y;
    }
}

// Pixels count from 0. The text in what has no part in the check; it names the shape in the
// failure message, since coordinates alone would say little.
struct Point {
    const char* what;
    int x;
    int y;
    int colour;
};

TEST_F(SideView, EveryShapeShowsInItsColour) {
    // Corners inside a shape pin its edges together with points one pixel outside: element 1 is
    // magenta at x 109 and black at x 110, so it is five pixels wide from x 105. Where shapes
    // cross, the expected colour also fixes the drawing order. Element 3 is magenta at (277, 158),
    // on the green boom edge, so it comes after that edge, and the white middle line comes after
    // the booms. Points on the sloping limits follow from their ends: halfway between (90, 57) and
    // (480, 113) is (285, 85), and at x 277 the line has come down to y 84.
    const std::vector<Point> points{
        // 1, 2: the grey length limits, ends and middle
        {"upper limit, left end", 90, 57, 7},
        {"upper limit, middle", 285, 85, 7},
        {"upper limit, right end", 480, 113, 7},
        {"lower limit, left end", 90, 275, 7},
        {"lower limit, middle", 285, 247, 7},
        {"lower limit, right end", 480, 219, 7},
        {"nothing left of the limits", 89, 57, 0},
        // 3, 4: the rear boom's top edge and right end
        {"rear boom edge, left end", 100, 158, 10},
        {"rear boom edge, between elements", 150, 158, 10},
        {"rear boom edge, right end", 462, 158, 10},
        {"rear boom edge starts at x 100", 99, 158, 0},
        {"rear boom end, top", 463, 158, 10},
        {"rear boom end, bottom", 463, 169, 10},
        {"rear boom end stops at y 169", 463, 170, 0},
        // 5: the solid front boom
        {"front boom, top left", 60, 160, 13},
        {"front boom, top right", 461, 160, 13},
        {"front boom, bottom left", 60, 171, 13},
        {"front boom, bottom right", 461, 171, 13},
        {"front boom left of the middle line", 89, 165, 13},
        {"nothing below the front boom", 60, 172, 0},
        {"nothing above the front boom", 60, 159, 0},
        // 6 - 17: the element halves, corners and the pixels just past their ends
        {"element 1 up, top left", 105, 61, 13},
        {"element 1 up, top right", 109, 61, 13},
        {"element 1 up ends at y 61", 107, 60, 0},
        {"element 1 is five pixels wide", 110, 100, 0},
        {"element 1 down, top left", 105, 173, 10},
        {"element 1 down, bottom right", 109, 271, 10},
        {"element 1 down ends at y 271", 107, 272, 0},
        {"gap between boom and element 1 down", 107, 172, 0},
        {"element 2 up, top left", 195, 74, 10},
        {"element 2 up, bottom right", 199, 158, 10},
        {"element 2 up ends at y 74", 197, 73, 0},
        {"gap between element 2 up and the boom", 197, 159, 0},
        {"element 2 down, top left", 195, 172, 13},
        {"element 2 down, bottom right", 199, 258, 13},
        {"element 2 down ends at y 258", 197, 259, 0},
        {"element 3 up, top left", 275, 85, 13},
        {"element 3 up over the rear boom edge", 277, 158, 13},
        {"element 3 up, bottom right", 279, 159, 13},
        {"limit line right above element 3", 277, 84, 7},
        {"element 3 down, top left", 275, 173, 10},
        {"element 3 down, bottom right", 279, 247, 10},
        {"limit line right below element 3", 277, 248, 7},
        {"element 4 up, top left", 345, 95, 10},
        {"element 4 up, bottom right", 348, 158, 10},
        {"element 4 is four pixels wide", 349, 120, 0},
        {"element 4 down, top left", 345, 172, 13},
        {"element 4 down, bottom right", 348, 237, 13},
        {"limit line right below element 4", 346, 238, 7},
        {"element 5 up, top left", 405, 104, 13},
        {"element 5 up, bottom right", 408, 159, 13},
        {"element 5 up ends at y 104", 406, 103, 0},
        {"element 5 down, top left", 405, 172, 10},
        {"element 5 down, bottom right", 408, 228, 10},
        {"element 5 down ends at y 228", 406, 229, 0},
        {"element 6 up, top left", 455, 111, 10},
        {"element 6 up, bottom right", 457, 158, 10},
        {"element 6 is three pixels wide", 458, 130, 0},
        {"element 6 down, top left", 455, 172, 13},
        {"element 6 down, bottom right", 457, 221, 13},
        // the bars cross the label rows, on top of their blank cells
        {"element 1 up in the row of the numbers", 107, 135, 13},
        {"element 1 down in the row of the spacings", 107, 180, 10},
        // 18, 19: the front view's tube sections, outlines only
        {"front tube, top left", 500, 159, 13},
        {"front tube, bottom right", 511, 171, 13},
        {"front tube is hollow", 502, 165, 0},
        {"rear tube, top left", 516, 159, 10},
        {"rear tube, bottom right", 527, 171, 10},
        {"rear tube is hollow", 524, 165, 0},
        {"gap between the tubes", 514, 165, 0},
        // 20, 21: the front view's element halves
        {"front view down, top", 508, 157, 13},
        {"front view down, bottom", 509, 221, 13},
        {"front view down ends at y 221", 508, 222, 0},
        {"front view down starts at y 157", 508, 156, 0},
        {"front view up, top", 518, 110, 10},
        {"front view up, bottom", 519, 174, 10},
        {"front view up ends at y 110", 518, 109, 0},
        {"front view up starts at y 174", 519, 175, 0},
        // 22: the white middle line, on top of everything it crosses
        {"middle line, left end", 90, 165, 15},
        {"middle line over the front boom", 200, 165, 15},
        {"front boom just above the middle line", 200, 164, 13},
        {"front boom just below the middle line", 200, 166, 13},
        {"middle line past the front boom", 462, 165, 15},
        {"middle line over the rear boom end", 463, 165, 15},
        {"middle line, right end", 480, 165, 15},
        {"middle line stops at x 480", 481, 165, 0},
    };
    const ScreenReader screen(console);
    for (const Point& point : points) {
        EXPECT_EQ(screen.pixel(point.x, point.y), point.colour)
            << point.what << " at (" << point.x << ", " << point.y << ")";
    }
}

// The table of points samples this bar at its ends; here both of its pixel columns are followed
// line by line, so a bar drawn as an outline, in part or not at all fails.
TEST_F(SideView, FrontViewElementPassedBottomUpCoversItsWholeHeight) {
    for (int y = 110; y <= 174; ++y) {
        // These are the lines of the rear tube, whose outline runs from (516, 159) to (527, 171).
        // Left for checking are y 110 to 158 above the tube and 172 to 174 below it.
        if (y >= 159 && y <= 171) {
            continue;  // inside the tube outline, same colour anyway
        }
        EXPECT_EQ(console.pixel(518, y), 10) << "y " << y;
        EXPECT_EQ(console.pixel(519, y), 10) << "y " << y;
    }
}

// Whatever is printed next without setting a position or colour starts from this state. Row 18 is
// directly under the caption in row 17 and ends at y 287.
TEST_F(SideView, LeavesGraphicsModeMagentaAndTheCursorBelowTheCaption) {
    EXPECT_EQ(console.mode(), lpda::ScreenMode::graphics);
    EXPECT_EQ(console.foregroundColour(), 13);
    EXPECT_EQ(console.cursorRow(), 18);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(console.backgroundRgb(), 0x000000u);
}

// A plain TEST without the fixture, because it compares two consoles: one that shows the page
// first of all and one that was used before.
TEST(SideViewOverAnotherScreen, LooksTheSameAsOnAFreshScreen) {
    lpda::HeadlessDevice freshDevice;
    lpda::Console fresh(freshDevice);
    lpda::showSideView(fresh);

    // What a result screen might leave: graphics mode, text and lines all over, a colour set.
    lpda::HeadlessDevice usedDevice;
    lpda::Console used(usedDevice);
    used.clearScreen();
    used.enterGraphicsMode();
    used.setColours(3, 0);
    // 79 characters leave column 80 free, so no line is full and the last row has no reason to
    // scroll.
    for (int row = 1; row <= lpda::graphicsRows; ++row) {
        used.moveCursor(row, 1);
        used.printText(std::string(79, '#'));
    }
    // The corners span the whole screen of 640 by 480 pixels and come after the text. Pixels the
    // page does not clear would keep what was left here and break the comparison.
    used.fillBox(0, 0, 639, 479, 6);
    lpda::showSideView(used);

    const lpda::FrameView a = fresh.frame();
    const lpda::FrameView b = used.frame();
    // Has to hold before the comparison: std::equal is given no end for the second frame and would
    // read past it if that frame were smaller. ASSERT ends the test here, where EXPECT would go
    // on.
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_TRUE(std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin()));
    // Equal pixels do not show the cursor or the colour, and both were changed on the used
    // console, so they are checked separately.
    EXPECT_EQ(used.cursorRow(), 18);
    EXPECT_EQ(used.foregroundColour(), 13);
}

}  // namespace
