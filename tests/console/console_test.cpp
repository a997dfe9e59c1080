// Text output, the cursor, screen modes, colours, number output and the abort key.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/console/console_fixture.h"

namespace lpda::testing {
namespace {

using lpda::operator""_cp;

/// A text whose characters can be told apart: "abc...zab...".
std::string letters(int length) {
    std::string text;
    // The letter repeats every 26 characters, while a row has 80 columns. Cells above each other
    // in a wrapped text therefore differ by 80 % 26 = 2 letters, and a character that lands one
    // row off is noticed.
    for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

// An empty cell has the colour -1. The check of decoded keeps a cell with stray pixels from
// passing as empty.
bool cellEmpty(const ScreenReader& screen, int row, int column) {
    const ScreenReader::Cell cell = screen.cell(row, column);
    return cell.decoded && cell.colour < 0;
}

// Printing and the fit rule ----------------------------------------------------------------

struct FitCase {
    const char* name;
    int row, column, length;
    int startRow, startColumn;  // where the first character lands
    int endRow, endColumn;      // the cursor afterwards
};

class FitRule : public ConsoleTest, public ::testing::WithParamInterface<FitCase> {};

// Follows the text cell by cell from where its first character should land, wrapping after the
// last column just as the console should. The expected cursor is given separately in each case and
// is not derived from this walk.
TEST_P(FitRule, ItemStartsWhereItFitsAndWrapsOnwards) {
    const FitCase& c = GetParam();
    const std::string text = letters(c.length);
    console.moveCursor(c.row, c.column);
    console.printText(text);

    const ScreenReader read = screen();
    int row = c.startRow;
    int column = c.startColumn;
    for (int i = 0; i < c.length; ++i) {
        // Compares one character at a time because shows() fails past the end of a row and a
        // wrapped text covers two. The assertion stops at the first wrong cell, so one shift does
        // not give dozens of failures.
        ASSERT_TRUE(read.shows(row, column, text.substr(static_cast<std::size_t>(i), 1), 15))
            << "character " << i;
        if (++column > columns) {
            column = 1;
            ++row;
        }
    }
    // Applies only to moved items. In the row 30 case the screen has scrolled as well, and the
    // cell where the cursor stood must still be blank.
    if (c.startRow != c.row || c.startColumn != c.column) {
        EXPECT_TRUE(cellEmpty(read, c.row, c.column)) << "the item was not moved as a whole";
    }
    EXPECT_EQ(console.cursorRow(), c.endRow);
    EXPECT_EQ(console.cursorColumn(), c.endColumn);
    EXPECT_FALSE(console.wrapPending());
}

// An item stays if column + length - 1 is at most 80: ten characters from column 71 end in 80 and
// stay, from column 72 they would end in 81 and move. A text of 81 fits on no row and is not
// moved: 6 characters fill columns 75 to 80, the other 75 go to the next row, and the cursor ends
// in column 76.
INSTANTIATE_TEST_SUITE_P(
    Printing, FitRule,
    ::testing::Values(FitCase{"SeventyFourAtColumnFourStay", 29, 4, 74, 29, 4, 29, 78},
                      FitCase{"TenAtColumn75MoveToNextRow", 5, 75, 10, 6, 1, 6, 11},
                      FitCase{"EndingInColumn80Stays", 5, 71, 10, 5, 71, 6, 1},
                      FitCase{"OneColumnTooManyMoves", 5, 72, 10, 6, 1, 6, 11},
                      FitCase{"EightyMoveToAFreshRow", 5, 2, 80, 6, 1, 7, 1},
                      FitCase{"LongerThanEightyStayAndWrap", 5, 75, 81, 5, 75, 6, 76},
                      FitCase{"EmptyTextDoesNothing", 5, 80, 0, 5, 80, 5, 80},
                      FitCase{"MovingFromRow30Scrolls", 30, 75, 10, 30, 1, 30, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ControlCodesInATextAreGlyphs) {
    console.printText("a\r\n\x07z");
    const ScreenReader read = screen();
    // Carriage return, line feed and bell each take one cell, so five codes fill columns 1 to 5
    // and leave the cursor in column 6 of the same row.
    const std::uint8_t expected[] = {'a', 0x0D, 0x0A, 0x07, 'z'};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ScreenReader::Cell cell = read.cell(1, 1 + i);
        EXPECT_TRUE(cell.decoded);
        EXPECT_EQ(cell.code, expected[i]);
        EXPECT_EQ(cell.colour, 15);
    }
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 6);
}

TEST_F(ConsoleTest, TextIsPrintedInTheForegroundColourWithItsUmlauts) {
    console.setColours(14);
    console.moveCursor(3, 10);
    console.printText("Boomlänge = ÄÖÜß °µ █▌▀▄│┘"_cp);
    // The expected text is plain UTF-8, while printText was given code page bytes through the _cp
    // literal. The two must not be swapped.
    EXPECT_TRUE(screen().shows(3, 10, "Boomlänge = ÄÖÜß °µ █▌▀▄│┘", 14));
}

TEST_F(ConsoleTest, TextOverABoxErasesTheBoxInsideItsCells) {
    // The top side at y = 20 runs through text row 2 (pixel rows 16 to 31).
    console.drawBox(4, 20, 100, 40, 12);
    console.moveCursor(2, 3);
    console.printText("A ");

    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(2, 3, "A", 15));
    EXPECT_TRUE(cellEmpty(read, 2, 4)) << "a blank erases its cell";
    // Columns 3 and 4 cover the pixels from (3 - 1) * 8 = 16 to 4 * 8 - 1 = 31. The background of
    // both cells replaces the line there, and the pixels at 15 and 32 prove that nothing beyond
    // them is touched.
    for (int x = 16; x < 32; ++x) {
        EXPECT_NE(read.pixel(x, 20), 12) << "x " << x;
    }
    EXPECT_EQ(read.pixel(15, 20), 12) << "left of the text";
    EXPECT_EQ(read.pixel(32, 20), 12) << "right of the text";
    EXPECT_EQ(read.pixel(4, 30), 12) << "the left side";
}

// Line ends, scrolling and the wrap-pending state -------------------------------------------

TEST_F(ConsoleTest, EndLineMovesToTheNextRowOrScrollsOnRow30) {
    console.moveCursor(7, 33);
    console.endLine();
    EXPECT_EQ(console.cursorRow(), 8);
    EXPECT_EQ(console.cursorColumn(), 1);

    // Graphics on row 2 and on row 30, text on row 30: everything moves up one text row.
    console.drawLine(0, 20, 639, 20, 4);
    console.drawLine(0, 470, 639, 470, 9);
    console.moveCursor(30, 5);
    console.printText("unten");
    console.endLine();

    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(29, 5, "unten", 15));
    // One text row is 16 pixels, so the line from y 20 is now at 4 and the one from 470 at 454.
    EXPECT_EQ(read.pixel(300, 4), 4);
    EXPECT_EQ(read.pixel(300, 20), 0);
    EXPECT_EQ(read.pixel(300, 454), 9);
    for (int y = 464; y < 480; ++y) {
        // A step of 7 shares no factor with the cell width of 8, so the samples reach each pixel
        // column within a cell without reading all 640 pixels.
        for (int x = 0; x < 640; x += 7) {
            ASSERT_EQ(read.pixel(x, y), 0) << "new row 30 at " << x << "," << y;
        }
    }
    EXPECT_EQ(console.cursorRow(), 30);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, TextEndingInColumn80OfRow30WaitsWithTheScroll) {
    console.moveCursor(30, 71);
    console.printText("0123456789");
    EXPECT_TRUE(screen().shows(30, 71, "0123456789", 15)) << "not scrolled yet";
    // The last character went into column 80 of the last row. The scroll is put off until
    // something else is printed, and until then the cursor is reported in column 80, not on a new
    // row.
    EXPECT_TRUE(console.wrapPending());
    EXPECT_EQ(console.cursorRow(), 30);
    EXPECT_EQ(console.cursorColumn(), 80);
}

TEST_F(ConsoleTest, TextRunningPastRow30ScrollsWithinTheItem) {
    console.moveCursor(30, 71);
    console.printText(std::string(81, 'x'));  // longer than a row: not moved
    const ScreenReader read = screen();
    // Ten characters fill columns 71 to 80 before the scroll lifts them to row 29. The remaining
    // 81 - 10 = 71 start the new row 30 and leave the cursor in column 72.
    EXPECT_TRUE(read.shows(29, 71, "xxxxxxxxxx", 15));
    EXPECT_TRUE(read.shows(30, 1, std::string(71, 'x'), 15));
    EXPECT_TRUE(cellEmpty(read, 30, 72));
    EXPECT_EQ(console.cursorColumn(), 72);
}

// One action performed while a wrap is pending on row 30. As next is a plain function pointer, the
// lambdas in the table cannot capture anything and get the console as their argument.
struct PendingWrapCase {
    const char* name;
    void (*next)(Console&);
    int textRow;  // where the text from row 30 is afterwards
    int cursorRow, cursorColumn;
};

class PendingWrap : public ConsoleTest, public ::testing::WithParamInterface<PendingWrapCase> {};

TEST_P(PendingWrap, TheNextOutputCompletesIt) {
    const PendingWrapCase& c = GetParam();
    console.moveCursor(30, 71);
    console.printText("0123456789");
    // What happens to the wrap shows in the row of the digits: 29 after one scroll, 28 after the
    // wrap and a line end, and 30 if the wrap was dropped.
    c.next(console);
    EXPECT_TRUE(screen().shows(c.textRow, 71, "0123456789", 15));
    EXPECT_EQ(console.cursorRow(), c.cursorRow);
    EXPECT_EQ(console.cursorColumn(), c.cursorColumn);
    EXPECT_FALSE(console.wrapPending());
}

// The cursor columns follow from the width of the output: " 7 " takes three cells and leaves the
// cursor in column 4, and 79 characters leave it in column 80 with no new wrap pending.
INSTANTIATE_TEST_SUITE_P(
    Printing, PendingWrap,
    ::testing::Values(
        PendingWrapCase{"ACharacter", [](Console& c) { c.printText("x"); }, 29, 30, 2},
        // Not moved by the fit rule: the pending wrap already starts a fresh row.
        PendingWrapCase{"ANearlyFullRow", [](Console& c) { c.printText(std::string(79, 'y')); }, 29,
                        30, 80},
        PendingWrapCase{"ANumber", [](Console& c) { c.printNumber(7.0f); }, 29, 30, 4},
        // The wrap, then the line end: an empty row follows, as on every other row.
        PendingWrapCase{"ALineEnd", [](Console& c) { c.endLine(); }, 28, 30, 1},
        PendingWrapCase{"MovingTheCursorCancelsIt",
                        [](Console& c) {
                            // The move comes before the print, so the x goes to row 1 and nothing
                            // scrolls.
                            c.moveCursor(1, 1);
                            c.printText("x");
                        },
                        30, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, AFullRowAndALineEndLeaveAnEmptyRowAboveRow30Too) {
    console.moveCursor(10, 1);
    console.printText(std::string(80, 'x'));
    // Above the last row the wrap is not put off: the cursor is on row 11 as soon as row 10 is
    // full. The line end then leaves row 11 empty, which matches the two scrolls of a pending wrap
    // followed by a line end.
    EXPECT_EQ(console.cursorRow(), 11);
    console.endLine();
    EXPECT_EQ(console.cursorRow(), 12);
    EXPECT_EQ(console.cursorColumn(), 1);
}

// The cursor --------------------------------------------------------------------------------

TEST_F(ConsoleTest, MoveCursorAcceptsTheWholeGrid) {
    for (const auto& [row, column] : {std::pair{1, 1}, {30, 80}, {1, 80}, {30, 1}}) {
        console.moveCursor(row, column);
        EXPECT_EQ(console.cursorRow(), row);
        EXPECT_EQ(console.cursorColumn(), column);
    }
}

TEST_F(ConsoleTest, MoveCursorOutsideTheGridIsFailure5) {
    for (const auto& place : {std::pair{0, 1}, {31, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
        SCOPED_TRACE(::testing::Message() << "row " << place.first << ", column " << place.second);
        // The lambda uses the whole pair because structured bindings cannot be captured before
        // C++20.
        EXPECT_EQ(failureOf([&] { console.moveCursor(place.first, place.second); }), 5);
    }
    EXPECT_EQ(console.cursorRow(), 1) << "a refused move leaves the cursor";
}

// Modes -------------------------------------------------------------------------------------

TEST(ConsoleModes, StartsInTextModeAndTheFirstGraphicsModeIsARealSwitch) {
    // Built without the fixture, whose tests start in graphics mode and so could not see the first
    // switch. The device is declared first so that it outlives the console that was given it.
    HeadlessDevice device;
    Console console(device);
    EXPECT_EQ(console.mode(), ScreenMode::text);
    console.printText("alt");
    console.enterGraphicsMode();
    EXPECT_EQ(console.mode(), ScreenMode::graphics);
    EXPECT_EQ(console.frame().height, 480);
    EXPECT_EQ(console.rows(), 30);
    // 29 line breaks and no text are 30 empty rows, so the switch has erased what was printed in
    // text mode.
    EXPECT_EQ(ScreenReader(console).dump(), std::string(29, '\n'));
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(console.foregroundColour(), 15);
}

TEST_F(ConsoleTest, GraphicsModeAgainLeavesThePictureButResetsTheForeground) {
    console.fillBox(100, 100, 200, 150, 3);
    console.moveCursor(4, 7);
    console.printText("Bild");
    console.setColours(4);
    // The mode is already set, so this is no switch: picture and cursor stay, and only the
    // foreground goes from 4 back to 15. The cursor is in column 7 + 4 = 11, just behind the text.
    console.enterGraphicsMode();

    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(4, 7, "Bild", 15));
    EXPECT_EQ(read.pixel(150, 120), 3);
    EXPECT_EQ(console.cursorRow(), 4);
    EXPECT_EQ(console.cursorColumn(), 11);
    EXPECT_EQ(console.foregroundColour(), 15);
}

TEST_F(ConsoleTest, TextModeIsAClearedEightyByTwentyFiveScreen) {
    console.printText("weg");
    console.enterTextMode();
    EXPECT_EQ(console.mode(), ScreenMode::text);
    EXPECT_EQ(console.foregroundColour(), 7);
    EXPECT_EQ(console.rows(), 25);
    EXPECT_EQ(console.frame().width, 640);
    // 25 rows of 16 pixels give 400. The limit for moveCursor shrinks with the mode, and row 26 is
    // refused although graphics mode allows it.
    EXPECT_EQ(console.frame().height, 400);
    const ScreenReader read = screen();
    EXPECT_EQ(read.rows(), 25);
    EXPECT_EQ(read.dump(), std::string(24, '\n'));

    console.moveCursor(25, 80);
    EXPECT_EQ(failureOf([&] { console.moveCursor(26, 1); }), 5);

    // Text mode again: no switch, no clearing, but the foreground is reset.
    console.moveCursor(2, 2);
    console.printText("da");
    console.setColours(2);
    console.enterTextMode();
    // The text was printed in colour 7 before the change to 2 and keeps its colour, as the reset
    // only affects later output.
    EXPECT_TRUE(screen().shows(2, 2, "da", 7));
    EXPECT_EQ(console.foregroundColour(), 7);
}

TEST_F(ConsoleTest, TextModeScrollsOnRow25) {
    console.enterTextMode();
    console.moveCursor(25, 1);
    console.printText("unten");
    console.endLine();
    EXPECT_TRUE(screen().shows(24, 1, "unten", 7));
    EXPECT_EQ(console.cursorRow(), 25);
}

TEST_F(ConsoleTest, BackToGraphicsModeIsARealSwitch) {
    console.enterTextMode();
    console.moveCursor(3, 3);
    console.printText("alt");
    console.enterGraphicsMode();
    EXPECT_EQ(screen().dump(), std::string(29, '\n'));
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, ClearScreenEmptiesThePictureAndHomesTheCursor) {
    console.fillBox(0, 0, 639, 479, 5);
    console.moveCursor(30, 80);
    console.printText("x");  // wrap pending
    console.clearScreen();
    const ScreenReader read = screen();
    // Samples the picture in steps of 5 and 3, which share no factor with the cell size of 16 by
    // 8, so each position within a cell is looked at somewhere.
    for (int y = 0; y < 480; y += 5) {
        for (int x = 0; x < 640; x += 3) {
            ASSERT_EQ(read.pixel(x, y), 0) << x << "," << y;
        }
    }
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_FALSE(console.wrapPending());
}

// Colours -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, ForegroundIsTakenModulo16) {
    // Negative values wrap upwards: -1 becomes 15, where the C++ remainder -1 % 16 would be -1. 20
    // becomes 20 - 16 = 4.
    for (const auto& [given, used] : {std::pair{15, 15}, {0, 0}, {16, 0}, {20, 4}, {-1, 15}}) {
        SCOPED_TRACE(given);
        console.setColours(given);
        EXPECT_EQ(console.foregroundColour(), used);
    }
}

TEST(ConsoleColours, EgaColourValues) {
    // The six bits add up by channel: 1, 2 and 4 put 0xAA into blue, green and red, and 8, 16 and
    // 32 put 0x55 into the same three. So 20 = 16 + 4 is 0xAA in red and 0x55 in green, 0xAA5500.
    const struct {
        int value;
        Rgb rgb;
    } cases[] = {
        {0, 0x000000},  {1, 0x0000AA},  {2, 0x00AA00},  {4, 0xAA0000},
        {7, 0xAAAAAA},  {8, 0x000055},  {16, 0x005500}, {32, 0x550000},
        {20, 0xAA5500}, {56, 0x555555}, {63, 0xFFFFFF}, {9, 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(egaColour(c.value), c.rgb);
    }
}

TEST(ConsoleColours, TheVgaPaletteIsTheEgaDefaultColours) {
    // Entry 6 is 20 and not 6, which makes it brown (0xAA5500) instead of a dark yellow
    // (0xAAAA00). Entries 8 to 15 are 56 + (i - 8): the colours 0 to 7 with 0x55 added to each
    // channel.
    const int egaDefaults[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vgaPalette[static_cast<std::size_t>(i)], egaColour(egaDefaults[i]));
    }
}

TEST_F(ConsoleTest, ABackgroundRecoloursTheScreenAndBlackRestoresIt) {
    console.fillBox(0, 0, 99, 99, 4);
    // The pixels are copied because they are compared with the frame again after the colour
    // change.
    const std::vector<std::uint8_t> before(console.frame().pixels.begin(),
                                           console.frame().pixels.end());
    console.setColours(15, 1);
    EXPECT_EQ(console.backgroundRgb(), 0x0000AAu);
    EXPECT_EQ(console.foregroundColour(), 15);
    // The device gets the new palette with the presented frame, so its palette can only be checked
    // after this call.
    console.present();
    EXPECT_EQ(device.lastFrame().palette[0], 0x0000AAu) << "the shown palette";
    EXPECT_EQ(device.lastFrame().palette[4], vgaPalette[4]);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), console.frame().pixels.begin()))
        << "only the palette changes";

    console.setColours(15, 0);
    EXPECT_EQ(console.backgroundRgb(), 0x000000u);
}

TEST_F(ConsoleTest, ARealModeSwitchShowsBlackAgain) {
    console.setColours(15, 1);
    console.enterGraphicsMode();
    EXPECT_EQ(console.backgroundRgb(), 0x0000AAu) << "no switch: the background stays";
    console.enterTextMode();
    EXPECT_EQ(console.backgroundRgb(), 0x000000u);
}

// Numbers -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, PrintNumberPrintsThePlainNumberTextUnderTheFitRule) {
    console.printNumber(207.2f);
    console.printNumber(-3.0f);
    // Each number ends in a blank, and a positive one also starts with a blank in place of the
    // sign: " 207.2 " and "-3 " together fill ten cells.
    EXPECT_TRUE(screen().shows(1, 1, " 207.2 -3 ", 15));

    console.moveCursor(8, 78);
    console.printNumber(144.0f);  // " 144 " does not fit in three columns
    EXPECT_TRUE(screen().shows(9, 1, " 144 ", 15));
}

TEST_F(ConsoleTest, PrintNumberRaisesAPendingFaultOnce) {
    const struct {
        ArithmeticFault fault;
        int code;
    } cases[] = {
        {ArithmeticFault::invalid, 5},
        {ArithmeticFault::overflow, 6},
        {ArithmeticFault::divisionByZero, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Also puts the cursor back to row 1, column 1, so the number of the previous case can
        // neither hide a missing print nor shift this one.
        console.clearScreen();
        console.setPendingFault(c.fault);
        EXPECT_EQ(failureOf([&] { console.printNumber(1.0f); }), c.code);
        // Looks at column 2, where the digit would be; column 1 would be blank even if the number
        // had been printed.
        EXPECT_TRUE(cellEmpty(screen(), 1, 2)) << "nothing printed";
        console.printNumber(1.0f);
        EXPECT_TRUE(screen().shows(1, 1, " 1 ", 15)) << "raised once, then cleared";
    }
}

TEST_F(ConsoleTest, TheFirstPendingFaultIsKept) {
    console.printText("vorher");
    console.setPendingFault(ArithmeticFault::overflow);
    console.setPendingFault(ArithmeticFault::divisionByZero);
    EXPECT_EQ(failureOf([&] { console.printNumber(1.0f); }), 6);
    // Starts in column 7, right behind the six letters, which shows that the failed printNumber
    // did not move the cursor either.
    console.printText(" und");  // text does not look at faults
    EXPECT_TRUE(screen().shows(1, 1, "vorher und", 15));
}

// Program end and the abort key --------------------------------------------------------------

TEST_F(ConsoleTest, EndProgramEndsWithStatus0) {
    EXPECT_EQ(exitStatusOf([&] { console.endProgram(); }), 0);
}

struct AbortCase {
    const char* name;
    void (*step)(Console&);
};

class AbortKey : public ConsoleTest, public ::testing::WithParamInterface<AbortCase> {};

// Typed keys are put in first so that there is something to discard. The pause only notes the
// abort, and the program ends in the next step that prints or reads a key.
TEST_P(AbortKey, EndsTheProgramAtTheNextOutputOrKeyRead) {
    device.typeAhead("abc");
    device.pressAbort();
    console.pauseSeconds(10);  // the abort key is pressed during the pause and ends it
    EXPECT_TRUE(device.abortRequested());
    // The full ten seconds would take 182 ticks at 18.2 ticks a second, so a lower count proves
    // that the pause was cut short.
    EXPECT_LT(device.ticks(), 182u);

    EXPECT_EQ(exitStatusOf([&] { GetParam().step(console); }), 0);
    // Asks the device directly, since pollKey of the console is itself one of the steps that end
    // the program.
    EXPECT_EQ(device.pollKey(), std::nullopt) << "pending keys are discarded";
    EXPECT_EQ(screen().dump(), std::string(29, '\n')) << "nothing printed";
}

INSTANTIATE_TEST_SUITE_P(
    Console, AbortKey,
    ::testing::Values(AbortCase{"PrintText", [](Console& c) { c.printText("x"); }},
                      AbortCase{"PrintNumber", [](Console& c) { c.printNumber(1.0f); }},
                      AbortCase{"PollKey", [](Console& c) { c.pollKey(); }},
                      AbortCase{"LineInput", [](Console& c) { c.lineInput("Frage"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, AbortKeyWhileLineInputWaitsEndsTheProgram) {
    device.type("ab");
    device.pressAbort();
    device.type("cd");
    // The two letters before the abort are echoed in columns 1 and 2, with the input cursor in
    // column 3. The c and d behind it stay in the script, which gives the 2 below.
    EXPECT_EQ(exitStatusOf([&] { console.lineInput(); }), 0);
    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(1, 1, "ab", 15));
    EXPECT_TRUE(cellEmpty(read, 1, 3)) << "the cursor is hidden again";
    EXPECT_EQ(device.scriptLeft(), 2u) << "nothing is read after the abort key";
}

TEST_F(ConsoleTest, OtherOperationsCarryOnUntilTheNextOutput) {
    device.pressAbort();
    console.pauseSeconds(1);
    console.moveCursor(2, 2);
    console.endLine();
    console.drawLine(0, 0, 10, 10, 4);
    // Even an empty text, which would print nothing, counts as output and ends the program. The
    // calls before it run outside exitStatusOf because they are expected to return normally.
    EXPECT_EQ(exitStatusOf([&] { console.printText(""); }), 0);
}

}  // namespace
TEST_F(ConsoleTest, APictureIsPassedToTheDeviceOnlyWhenItChanged) {
    struct Step {
        const char* name;
        void (*change)(Console&);  // nothing: present again as it is
        bool presented;
    };
    // The order matters, as each step starts from the picture the one before it left and already
    // presented. A printed space is expected to count as a change even over an empty cell, while
    // setting the same background again is not.
    const Step steps[] = {
        {"the first picture", nullptr, true},
        {"the same picture again", nullptr, false},
        {"a text printed", [](Console& c) { c.printText("A"); }, true},
        {"a space over a space", [](Console& c) { c.printText(" "); }, true},
        {"a box drawn", [](Console& c) { c.drawBox(0, 0, 10, 10, 4); }, true},
        {"the background changed", [](Console& c) { c.setColours(15, 1); }, true},
        {"the same background again", [](Console& c) { c.setColours(15, 1); }, false},
        {"the text screen",
         [](Console& c) {
             c.clearScreen();
             c.enterTextMode();
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.change != nullptr) {
            step.change(console);
        }
        // Read after the change, so only the present() below is counted. The last step makes two
        // changes and still expects a single picture.
        const std::uint64_t before = device.presentCount();
        console.present();
        EXPECT_EQ(device.presentCount() - before, step.presented ? 1u : 0u);
    }
}

}  // namespace lpda::testing
