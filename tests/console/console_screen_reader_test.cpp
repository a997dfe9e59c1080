// The screen reader that screen tests rely on: decoding cells, reading rows, and what a
// failed comparison says.
#include <gtest/gtest.h>

#include <string>

#include "console/font.h"
#include "tests/console/console_fixture.h"

namespace lpda::testing {
namespace {

using lpda::operator""_cp;

TEST_F(ConsoleTest, ReadsBackEveryPrintableCharacterInItsColour) {
    // Codes whose glyph no lower printable code shares read back as themselves.
    int colour = 1;
    // The range leaves out 0x20 and 0xFF, whose blank glyphs read as empty cells without a colour.
    // The twin search starts at the space, so a code is tested only if its glyph differs from that
    // of each lower code from 0x20 on.
    for (int code = 0x21; code <= 0xFE; ++code) {
        bool twin = false;
        for (int lower = 0x20; lower < code; ++lower) {
            twin = twin || vgaFont[static_cast<std::size_t>(lower)] ==
                               vgaFont[static_cast<std::size_t>(code)];
        }
        if (twin) {
            continue;
        }
        SCOPED_TRACE(code);
        console.clearScreen();
        console.setColours(colour);
        console.printText(std::string(1, static_cast<char>(code)));
        const ScreenReader::Cell cell = screen().cell(1, 1);
        EXPECT_TRUE(cell.decoded);
        EXPECT_EQ(cell.code, code);
        EXPECT_EQ(cell.colour, colour);
        // Runs from 1 to 15 and back to 1, since 15 % 15 + 1 is 1. Colour 0 must not come up,
        // because a glyph in colour 0 reads as an empty cell.
        colour = colour % 15 + 1;
    }
}

TEST_F(ConsoleTest, BlankGlyphsAndColour0ReadAsEmptyCells) {
    // The explicit length is needed because the literal begins with a NUL, which would otherwise
    // end the string at once.
    console.printText(std::string("\0 \xFF", 3));  // the three blank glyphs
    console.setColours(0);
    console.printText("X");
    const ScreenReader read = screen();
    for (int column = 1; column <= 4; ++column) {
        SCOPED_TRACE(column);
        const ScreenReader::Cell cell = read.cell(1, column);
        EXPECT_TRUE(cell.decoded);
        EXPECT_EQ(cell.code, ' ');
        EXPECT_EQ(cell.colour, -1);
    }
}

TEST_F(ConsoleTest, CellsThatNoTextMakesAreUndecodable) {
    console.printText("A");
    console.drawLine(0, 0, 0, 0, 4);    // a second colour in the cell of "A"
    // Pixels count from 0, cells of 8 by 16 pixels from 1: x 12 and y 5 give column 12 / 8 + 1 = 2
    // and row 5 / 16 + 1 = 1.
    console.drawLine(12, 5, 12, 5, 4);  // a lone pixel in the next cell
    console.moveCursor(1, 4);
    console.printText("B");
    const ScreenReader read = screen();
    EXPECT_FALSE(read.cell(1, 1).decoded);
    EXPECT_FALSE(read.cell(1, 2).decoded);
    EXPECT_EQ(read.text(1, 1, 4), "\uFFFD\uFFFD B");
    // The row is read over its full 80 columns, so 76 blanks follow the four cells.
    EXPECT_EQ(read.row(1), "\uFFFD\uFFFD B" + std::string(76, ' '));
    EXPECT_FALSE(read.shows(1, 1, "A", 15));
}

TEST_F(ConsoleTest, DumpGivesEveryRowWithoutTrailingBlanks) {
    console.moveCursor(1, 3);
    console.printText("oben ");
    console.moveCursor(30, 1);
    console.printText("Länge"_cp);
    // Row 1 keeps its leading blanks and loses the trailing one; 29 line breaks lead from row 1 to
    // row 30.
    EXPECT_EQ(screen().dump(), "  oben" + std::string(29, '\n') + "Länge");
}

TEST_F(ConsoleTest, ShowsNamesTheFirstDifferentCellAndTheRow) {
    console.moveCursor(2, 3);
    console.printText("Boom");
    // "Boom" fills columns 3 to 6, so a difference at index i is reported at column 3 + i: the h
    // of "Bohm" has index 2 and gives column 5.
    const struct {
        const char* name;
        const char* expected;
        int colour;
        const char* message;
    } cases[] = {
        {"another character", "Bohm", 15, "cell (2, 5)"},
        {"another colour", "Boom", 14, "cell (2, 3)"},
        {"a blank over a character", "B om", 15, "cell (2, 4)"},
        {"a character over a blank", "Boom!", 15, "cell (2, 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ::testing::AssertionResult result = screen().shows(2, 3, c.expected, c.colour);
        EXPECT_FALSE(result);
        const std::string message = result.message();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("  Boom"), std::string::npos) << "the row as read: " << message;
    }
    EXPECT_TRUE(screen().shows(2, 1, "  Boom  ", 15));
    EXPECT_TRUE(screen().shows(2, 7, "  ", 7)) << "blanks match empty cells whatever the colour";
}

TEST_F(ConsoleTest, ShowsFailsPastTheEndOfTheRow) {
    console.moveCursor(1, 79);
    // Fills columns 79 and 80 exactly, which leaves no cell for a third character.
    console.printText("ab");
    EXPECT_FALSE(screen().shows(1, 79, "abc", 15));
}

TEST_F(ConsoleTest, AReaderOfARecordedFrameReadsThatFrame) {
    console.printText("erst");
    console.present();
    console.clearScreen();
    // The screen was cleared after present(), so the text is left only in the frame the device
    // recorded.
    const auto& shown = device.lastFrame();
    const ScreenReader read(FrameView{shown.pixels, shown.width, shown.height});
    EXPECT_TRUE(read.shows(1, 1, "erst", 15));
    EXPECT_EQ(read.rows(), 30);
    EXPECT_EQ(read.width(), 640);
}

}  // namespace
}  // namespace lpda::testing
