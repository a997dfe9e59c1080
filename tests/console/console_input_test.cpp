// The line editor, key polling and the pause.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/console/console_fixture.h"

namespace lpda::testing {
namespace {

using lpda::operator""_cp;
using namespace std::string_literals;

// A key is a character code followed by a scan code. A character code of 0 marks a key without a
// character, such as the arrows and f1, which is then known by its scan code alone.
constexpr Key backspace{8, 0x0E};
constexpr Key escape{27, 0x01};
constexpr Key leftArrow{0, 0x4B};
constexpr Key rightArrow{0, 0x4D};
constexpr Key f1{0, 0x3B};

// A cell counts as empty when the reader could decode it and found no foreground colour. Requiring
// both keeps a cell with stray pixels, which matches no glyph, from passing as empty.
bool cellEmpty(const ScreenReader& screen, int row, int column) {
    const ScreenReader::Cell cell = screen.cell(row, column);
    return cell.decoded && cell.colour < 0;
}

// The line editor ---------------------------------------------------------------------------

struct EditCase {
    const char* name;
    std::vector<Key> keys;  // Enter follows
    std::string line;       // returned
    std::string shown;      // row 1 from column 1 afterwards (UTF-8)
};

// The cast keeps codes above 127 in range: '\x84' may be a negative char, but the key needs 0x84.
// The scan code is left at 0.
Key k(char c) {
    return Key{static_cast<std::uint8_t>(c), 0};
}

class LineEditing : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, KeysEditTheLine) {
    const EditCase& c = GetParam();
    for (const Key& key : c.keys) {
        device.type(key);
    }
    // The complete script is queued before lineInput is called, since the device throws once the
    // editor waits with nothing left.
    device.typeEnter();
    EXPECT_EQ(console.lineInput(), c.line);
    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(1, 1, c.shown, 15));
    // The cell after the text must be empty, which shows that deleted characters and the cursor
    // were erased. The column comes from the CP437 length, because ä is one cell but two bytes in
    // UTF-8.
    EXPECT_TRUE(cellEmpty(read, 1, static_cast<int>(cp437FromUtf8(c.shown).size()) + 1));
    EXPECT_EQ(console.cursorRow(), 2) << "a line end follows Enter";
    EXPECT_EQ(console.cursorColumn(), 1);
}

// The left arrow deletes like backspace, though it has no character. Other such keys enter the
// line as code 0 and show as a blank, so f1 and the right arrow turn "ab" into four characters.
// The s suffix on that literal keeps the embedded zeros; a plain literal would end after "a".
INSTANTIATE_TEST_SUITE_P(
    LineInput, LineEditing,
    ::testing::Values(
        EditCase{"NothingTyped", {}, "", ""},
        EditCase{"PlainText", {k('1'), k('4'), k('4')}, "144", "144"},
        EditCase{"BackspaceDeletesTheLast", {k('a'), k('b'), k('c'), backspace}, "ab", "ab"},
        EditCase{"LeftArrowDeletesTheLast", {k('a'), k('b'), k('c'), leftArrow}, "ab", "ab"},
        EditCase{"BackspaceOnNothingDoesNothing", {backspace, leftArrow, k('x')}, "x", "x"},
        EditCase{"EscapeDeletesAll", {k('a'), k('b'), escape, k('c')}, "c", "c"},
        EditCase{
            "KeysWithoutACharacterAreCode0", {k('a'), f1, rightArrow, k('b')}, "a\0\0b"s, "a  b"},
        EditCase{"TabAndUmlautAreCharacters", {k('\t'), k('\x84')}, "\t\x84", "○ä"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, TheBufferKeeps255CharactersAndEscapeClearsThemAll) {
    std::string typed;
    // One key more than the buffer holds. The letters repeat every 26 keys, so a lost or shifted
    // character changes the result.
    for (int i = 0; i < 256; ++i) {
        typed.push_back(static_cast<char>('a' + i % 26));
    }
    device.type(typed);
    device.typeEnter();
    EXPECT_EQ(console.lineInput(), typed.substr(0, 255));
    // 255 characters from row 1: three full rows and 15 of the fourth; the 256th not echoed.
    const ScreenReader read = screen();
    // Character 255 lands in column 15 of row 4, as 3 * 80 + 15 = 255.
    EXPECT_EQ(read.text(4, 15, 1), std::string(1, typed[254]));
    EXPECT_TRUE(cellEmpty(read, 4, 16));

    console.clearScreen();
    device.type(typed);
    // Escape has to clear the echo across all four rows and take the cursor back to the start, as
    // "ok" then appears in row 1 alone.
    device.type(escape);
    device.type("ok");
    device.typeEnter();
    EXPECT_EQ(console.lineInput(), "ok");
    EXPECT_EQ(screen().dump(), "ok" + std::string(29, '\n'));
}

TEST_F(ConsoleTest, BackspaceFromColumn1GoesToColumn80OfThePreviousRow) {
    // The letters take columns 79 and 80 and then column 1 of row 2. The first backspace deletes c
    // there, the second has to go back over the row end to delete b, and x then takes its place in
    // column 80.
    console.moveCursor(1, 79);
    device.type("abc");
    device.type(backspace);
    device.type(backspace);
    device.type("x");
    device.typeEnter();
    EXPECT_EQ(console.lineInput({}, LineEnd::none), "ax");
    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(1, 79, "ax", 15));
    EXPECT_TRUE(cellEmpty(read, 2, 1));
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, ThePromptIsPrintedWithoutTheFitRuleInTheForeground) {
    console.setColours(14);
    // Six columns are left in row 3, so the eight characters of the prompt break after "Eingab"
    // instead of moving to the next row as a whole.
    console.moveCursor(3, 75);
    device.type("ja");
    device.typeEnter();
    EXPECT_EQ(console.lineInput("Eingabe:"_cp, LineEnd::none), "ja");
    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(3, 75, "Eingab", 14));
    EXPECT_TRUE(read.shows(4, 1, "e:ja", 14));
    EXPECT_EQ(console.cursorRow(), 4);
    EXPECT_EQ(console.cursorColumn(), 5) << "no line end: the cursor stays after the text";
}

TEST_F(ConsoleTest, TheCursorIsTheInvertedCellWhileWaiting) {
    // Keeps each presented picture, since the cursor is gone again once lineInput returns.
    device.keepFrames(true);
    // A line of colour 4 through the input cell: the cursor inverts it and hiding restores it.
    console.drawLine(32, 40, 39, 40, 4);
    console.moveCursor(3, 5);
    device.type("a");
    device.typeEnter();
    EXPECT_EQ(console.lineInput(), "a");

    // The editor waits twice, once for "a" and once for Enter.
    ASSERT_EQ(device.frames().size(), 2u) << "one picture at each wait";
    const auto& first = device.frames()[0];
    const ScreenReader atFirstWait(FrameView{first.pixels, first.width, first.height});
    // Inverting gives 15 minus the colour: 4 becomes 11 and the background 0 becomes 15. The cell
    // in row 3, column 5 covers x 32 to 39 and y 32 to 47, so the line at y = 40 runs through it.
    EXPECT_EQ(atFirstWait.pixel(32, 40), 11);
    EXPECT_EQ(atFirstWait.pixel(32, 41), 15);
    EXPECT_EQ(atFirstWait.pixel(31, 41), 0) << "outside the cell";

    const auto& second = device.frames()[1];
    const ScreenReader atSecondWait(FrameView{second.pixels, second.width, second.height});
    EXPECT_TRUE(atSecondWait.shows(3, 5, "a", 15));
    const ScreenReader::Cell cursor = atSecondWait.cell(3, 6);
    EXPECT_EQ(cursor.code, 0xDB) << "an inverted empty cell is a full block";
    EXPECT_EQ(cursor.colour, 15);

    const ScreenReader after = screen();
    EXPECT_TRUE(cellEmpty(after, 3, 6)) << "hidden after Enter";
}

TEST_F(ConsoleTest, HidingTheCursorRestoresWhatWasUnderIt) {
    console.drawLine(32, 40, 39, 40, 4);
    console.moveCursor(3, 5);
    device.typeEnter();
    EXPECT_EQ(console.lineInput(), "");
    // The pixels under the cursor come back as they were, including graphics that are no part of
    // any character.
    EXPECT_EQ(console.pixel(32, 40), 4);
    EXPECT_EQ(console.pixel(32, 41), 0);
}

TEST_F(ConsoleTest, TypingIntoColumn80OfRow30ScrollsBeforeTheNextKey) {
    // "a" fills column 79 and "b" column 80. The scroll happens as soon as the last cell is
    // filled, not when the next key arrives, so the text already stands in row 29 at the wait.
    console.moveCursor(30, 79);
    device.type("ab");
    EXPECT_THROW(console.lineInput(), ScriptExhausted);
    const ScreenReader read = screen();
    EXPECT_TRUE(read.shows(29, 79, "ab", 15));
    EXPECT_EQ(console.cursorRow(), 30);
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(read.cell(30, 1).code, 0xDB) << "the cursor waits at the start of the new row";
}

TEST_F(ConsoleTest, LineInputWaitsForEnter) {
    device.type("abc");
    // Running out of keys proves that the editor was still waiting, with the text echoed but not
    // returned.
    EXPECT_THROW(console.lineInput(), ScriptExhausted);
    EXPECT_TRUE(screen().shows(1, 1, "abc", 15));
}

// Key polling -------------------------------------------------------------------------------

TEST_F(ConsoleTest, PollKeyNeverWaits) {
    EXPECT_EQ(console.pollKey(), "");
    // Keys given to type arrive when the program waits. Polling does not wait, so the key stays in
    // the script, while typeAhead would make it pending at once.
    device.type("x");  // typed later, when the program waits
    EXPECT_EQ(console.pollKey(), "");
    EXPECT_EQ(device.scriptLeft(), 1u);
}

TEST_F(ConsoleTest, PollKeyTakesOnePendingKey) {
    device.typeAhead("ab");
    EXPECT_EQ(console.pollKey(), "a");
    EXPECT_EQ(console.pollKey(), "b");
    EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ConsoleTest, PollKeyGivesCode0AndTheScanCodeForAKeyWithoutACharacter) {
    device.type(rightArrow);
    console.pauseSeconds(1);  // the key arrives during the pause
    // One key yields a string of two characters, 0 and the scan code. The empty second poll shows
    // that both came together.
    EXPECT_EQ(console.pollKey(), "\0\x4D"s);
    EXPECT_EQ(console.pollKey(), "");
}

// The pause ---------------------------------------------------------------------------------

TEST_F(ConsoleTest, APauseEndedByAKeyLeavesTheKeyForTheNextLineInput) {
    device.type("x");
    device.typeEnter();
    console.pauseSeconds(100);
    // A full pause of 100 seconds lasts 1821 ticks, so fewer ticks mean that the key ended it.
    EXPECT_LT(device.ticks(), 1821u);
    EXPECT_EQ(device.scriptLeft(), 1u) << "the pause took only the first key";
    // The x that ended the pause is still pending and is read first; the Enter left in the script
    // then ends the line.
    EXPECT_EQ(console.lineInput(), "x");
}

// Enter is kept like any other key, so a caller that reads a line after a pause can get an empty
// answer without a new key.
TEST_F(ConsoleTest, EnterEndingAPauseEndsTheNextLineInputAtOnce) {
    device.typeEnter();
    console.pauseSeconds(100);
    EXPECT_EQ(console.lineInput(), "");
    EXPECT_EQ(device.scriptLeft(), 0u);
}

TEST_F(ConsoleTest, APauseRunsOutAfterItsTicks) {
    // The counts agree with 1573040 ticks a day, rounded to the nearest: 100 seconds are 1820.65
    // ticks and give 1821, 0.5 seconds are 9.1 and give 9. A pause of 0.01 seconds rounds to 0
    // ticks and ends at once, unlike a pause of exactly 0.
    const struct {
        double seconds;
        std::uint64_t ticks;
    } cases[] = {{100, 1821}, {1, 18}, {0.5, 9}, {0.01, 0}, {86400, 1573040}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::uint64_t before = device.ticks();
        console.pauseSeconds(c.seconds);
        EXPECT_EQ(device.ticks() - before, c.ticks);
    }
}

// Pressing a modifier is enough to end the pause but leaves no key behind, so the poll afterwards
// finds nothing.
TEST_F(ConsoleTest, AModifierAloneEndsAPauseWithoutAKey) {
    device.pressModifier();
    console.pauseSeconds(100);
    EXPECT_LT(device.ticks(), 1821u);
    EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ConsoleTest, AKeyPendingBeforeThePauseDoesNotEndIt) {
    device.typeAhead("a");
    device.letTimePass();
    console.pauseSeconds(2);
    // The full 36 ticks of two seconds went by although "a" was pending, and the pause left that
    // key in place for the poll.
    EXPECT_EQ(device.ticks(), 36u);
    EXPECT_EQ(console.pollKey(), "a");
}

TEST_F(ConsoleTest, APauseOf0SecondsWaitsForAKeyDownAlone) {
    device.letTimePass();
    device.pressModifier();
    console.pauseSeconds(0);
    // Both steps were used up, so the passing of time did not end the pause and the modifier did.
    // With nothing left to press, the next pause of 0 has no end of its own and the script runs
    // out.
    EXPECT_EQ(device.scriptLeft(), 0u);
    EXPECT_THROW(console.pauseSeconds(0), ScriptExhausted);
}

TEST_F(ConsoleTest, APauseShowsThePictureFirst) {
    console.printText("warte");
    device.letTimePass();
    console.pauseSeconds(3);
    const auto& shown = device.lastFrame();
    EXPECT_TRUE(
        ScreenReader(FrameView{shown.pixels, shown.width, shown.height}).shows(1, 1, "warte", 15));
}

TEST_F(ConsoleTest, APauseOutsideItsRangeIsFailure5) {
    // The range runs from 0 to 86400 seconds, one day, with both ends allowed. -0.001 must not be
    // rounded up to 0, which would wait for a key instead of failing.
    for (const double seconds :
         {-1.0, -0.001, 86400.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(failureOf([&] { console.pauseSeconds(seconds); }), 5);
    }
}

}  // namespace
}  // namespace lpda::testing
