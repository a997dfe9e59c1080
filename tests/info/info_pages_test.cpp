// The explanation page and the construction page below the side view: their texts, the
// double frame, the two prompts and what any answer to them leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "info/info.h"
#include "tests/support/screen_reader.h"

namespace {

using lpda::testing::ScreenReader;

// Row and column count from 1, as the console's cursor does. A text may start with blanks;
// expectTextArea expects the cells under blanks to be empty, whatever the colour given here.
struct Shown {
    int row;
    int column;
    int colour;
    std::string text;  // UTF-8
};

// The rows between the frame's horizontal lines: the top lines lie at y 295 and 296, in row 19 (y
// 288 to 303), and the bottom lines at y 476 and 477, in row 30 (y 464 to 479).
constexpr int firstTextRow = 20;
constexpr int lastTextRow = 29;

// The cell of the line editor's cursor: every pixel inverted, so solid white on black.
const std::string cursorCell = "█";

// The words of the first six entries line up at column 4: the first entry starts in column 3 with
// one blank, the others in column 1 with three. The prompt's eight characters fill columns 69 to
// 76 of row 29, which puts the cursor in column 77.
const std::vector<Shown> explanationPage{
    {20, 3, 10, " Es sind zwei gleiche  Antennenblätter  herzustellen,  die im  Abstand  von"},
    {21, 1, 10, "   ca. 5-10 mm (SWR-Meter) nebeneinander umgekehrt,  und voneinander isoliert"},
    {22, 1, 10, "   angeordnet werden. Für Optimalgewinn ist anzustreben, daß der Ist-Wert des"},
    {23, 1, 10, "   Spacefaktors  dem Sollwert  entspricht.  Im Bild deuten gleiche Farben die"},
    {24, 1, 10, "   Zugehörigkeit zum gleichen Boom an.  Dünne, weiße Linie = Elementlängenbe-"},
    {25, 1, 10, "   grenzung.                 (Elementlänge also Mitte Boom bis Element Ende.)"},
    {29, 69, 13, "<RETURN>"},
    {29, 77, 15, cursorCell},
};

// The last text is 13 blanks and 49 characters, so from column 3 it runs to column 64 and the
// cursor follows in column 65. A changed prompt text moves the cursor entry and the column checked
// in the test below with it.
const std::vector<Shown> constructionPage{
    {20, 3, 10, "Die Booms werden aus 15mm Alu - Vierkantrohr so abgesägt,  daß das kürzeste"},
    {21, 3, 10, "und das längste Element noch gut montierbar sind. Also um ca.3mm länger als"},
    {22, 3, 10, "die Bohrung für das Element.  Damit das Koaxkabel noch gut durch den kalten"},
    {23, 3, 10, "Boom paßt,bohrt man die Löcher an der Seitenwand des Boomrohres. Die beiden"},
    {24, 3, 10, "Booms werden mit entschichtetem EpoxyPlatinenmaterial auf variablem Abstand"},
    {25, 3, 10, "gehalten. Das ( Aircell 7 ) Kabel wird von hinten durch den >>kalten<< Boom"},
    {26, 3, 10, "geschoben. Dort, wo das Kabel am kleinsten Element austritt, wird der Außen-"},
    {27, 3, 10, "leiter mit dem kalten Boom verbunden.  Dadurch erreicht man eine ausreichen-"},
    {28, 3, 10, "de Symmetrierung. Nun nur noch den Innenleiter am heißen Boom anschließen."},
    {29, 3, 13, "             STRG + PAUSE = ABBRUCH  ****  WEITER MIT <RETURN>"},
    {29, 65, 15, cursorCell},
};

// One character per colour keeps a row of colours as long as the row of cells, so a mismatch can
// be counted off by column: 10 becomes 'A', 13 'D', 15 'F'. A negative colour marks an empty cell.
// Colours above 15 have no digit here.
char colourMark(int colour) {
    return colour < 0 ? '.' : "0123456789ABCDEF"[colour];
}

// Columns 2 to 79 of every text row hold exactly the entries: the characters and, in a second
// comparison, their colours ('.' for an empty cell). Columns 1 and 80 belong to the frame.
void expectTextArea(const ScreenReader& screen, const std::vector<Shown>& entries) {
    // Builds the whole expected row first and compares it in one go, so stray characters between
    // or beside the entries fail as well as missing ones. Rows without an entry, such as 26 to 28
    // of the explanation page, must be blank.
    for (int row = firstTextRow; row <= lastTextRow; ++row) {
        std::string characters(lpda::columns, ' ');
        std::string colours(lpda::columns, '.');
        for (const Shown& entry : entries) {
            if (entry.row != row) {
                continue;
            }
            // Converted before any index is taken: an umlaut is two bytes in UTF-8 but one in
            // CP437, and only with one byte per cell does i count columns.
            const std::string cp437 = lpda::cp437FromUtf8(entry.text);
            for (std::size_t i = 0; i < cp437.size(); ++i) {
                // Columns count from 1 and string positions from 0, so column 69 is position 68.
                // Nothing checks the upper end: an entry has to end at column 80 or before.
                const std::size_t at = static_cast<std::size_t>(entry.column - 1) + i;
                characters[at] = cp437[i];
                // A blank has no ink that could show a colour, so it is marked like a cell nothing
                // was printed in.
                colours[at] = cp437[i] == ' ' ? '.' : colourMark(entry.colour);
            }
        }
        std::string shownColours;
        for (int column = 2; column < lpda::columns; ++column) {
            shownColours += colourMark(screen.cell(row, column).colour);
        }
        // Position 1 is column 2, and 78 characters from there end at column 79, the same range
        // the colour loop above walks through.
        EXPECT_EQ(screen.text(row, 2, lpda::columns - 2),
                  lpda::utf8FromCp437(characters.substr(1, lpda::columns - 2)))
            << "row " << row;
        EXPECT_EQ(shownColours, colours.substr(1, lpda::columns - 2)) << "colours of row " << row;
    }
}

// Screen pixels counted from 0, unlike the rows and columns of the texts, which count from 1.
struct FramePoint {
    int x;
    int y;
    int colour;
};

// The double frame: magenta outside, red one pixel inside, nothing next to it.
void expectFrame(const ScreenReader& screen) {
    // The outer rectangle runs from (2, 295) to (636, 477), the inner one from (3, 296) to (635,
    // 476). The last four points lie directly above and below each pair of horizontal lines and
    // must be black, which pins the thickness to one pixel each.
    std::vector<FramePoint> points{
        {2, 295, 13},   {636, 295, 13}, {2, 477, 13},   {636, 477, 13}, {320, 295, 13},
        {100, 477, 13}, {320, 477, 13}, {600, 295, 13}, {3, 296, 4},    {635, 296, 4},
        {3, 476, 4},    {635, 476, 4},  {320, 296, 4},  {320, 476, 4},  {320, 294, 0},
        {320, 478, 0},  {320, 297, 0},  {320, 475, 0},
    };
    // The sides at every text row: the blanks and texts printed there must not cut them.
    for (int row = 19; row <= 30; ++row) {
        // Row 19 gives y 298 and row 30 gives y 474, both between the inner lines at 296 and 476.
        // An offset of 8 would put row 19 on the red top line, where x 4 is not black.
        const int y = (row - 1) * lpda::cellHeightPx + 10;  // off the top and bottom lines
        // The left lines at x 2 and 3 share the cells of column 1 (x 0 to 7), the right ones at x
        // 635 and 636 those of column 80 (x 632 to 639). Text output in these columns therefore
        // touches the same cells as the frame.
        points.push_back({1, y, 0});
        points.push_back({2, y, 13});
        points.push_back({3, y, 4});
        points.push_back({4, y, 0});
        points.push_back({634, y, 0});
        points.push_back({635, y, 4});
        points.push_back({636, y, 13});
        points.push_back({637, y, 0});
    }
    for (const FramePoint& point : points) {
        EXPECT_EQ(screen.pixel(point.x, point.y), point.colour)
            << "frame at (" << point.x << ", " << point.y << ")";
    }
}

// The keys a user types: characters, Enter, Backspace, a function key.
using Script = std::function<void(lpda::HeadlessDevice&)>;

// A plain function with the signature of Script, so that the parameter list can name it directly
// where a reply is Enter and nothing else.
void typeEnter(lpda::HeadlessDevice& device) {
    device.typeEnter();
}

// Running out of scripted keys ends showInfoPages by an exception. The console outlives it, so a
// test can look at the screen exactly as it stood at the prompt.
class InfoPages : public ::testing::Test {
  protected:
    // Runs the pages until they wait for a key the script does not have.
    void runToPrompt() { EXPECT_THROW(lpda::showInfoPages(console), lpda::ScriptExhausted); }

    // Has to stay above the console: members are constructed in the order of their declaration,
    // and the console is built from the device.
    lpda::HeadlessDevice device;
    lpda::Console console{device};
};

// No key is scripted, so the run stops at the first prompt. Colour 13 is that of the prompt, not
// the 10 of the text above it.
TEST_F(InfoPages, ExplanationPageShowsItsTextAndWaitsAfterReturn) {
    runToPrompt();
    const ScreenReader screen(console);
    expectTextArea(screen, explanationPage);
    expectFrame(screen);
    EXPECT_EQ(console.cursorRow(), 29);
    EXPECT_EQ(console.cursorColumn(), 77);
    EXPECT_EQ(console.foregroundColour(), 13);
}

TEST_F(InfoPages, ConstructionPageReplacesTheExplanation) {
    // Answers the first prompt; the second one then finds the script empty and stops the run. Keys
    // have to be queued before the pages start.
    device.typeEnter();
    runToPrompt();
    const ScreenReader screen(console);
    expectTextArea(screen, constructionPage);
    expectFrame(screen);
    EXPECT_EQ(console.cursorRow(), 29);
    EXPECT_EQ(console.cursorColumn(), 65);
}

// The side view and the rows between it and the frame, as a fresh side view draws them.
std::vector<std::uint8_t> upperPart(const lpda::Console& console) {
    // Returns a copy of the pixels, one byte each and row after row. 18 text rows of 16 lines are
    // y 0 to 287, which ends above the frame's top line at y 295.
    const lpda::FrameView frame = console.frame();
    const std::size_t end = static_cast<std::size_t>(18 * lpda::cellHeightPx * frame.width);
    return {frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(end)};
}

TEST_F(InfoPages, SideViewStaysAboveBothPages) {
    lpda::HeadlessDevice referenceDevice;
    lpda::Console reference(referenceDevice);
    lpda::showSideView(reference);

    runToPrompt();
    EXPECT_EQ(upperPart(console), upperPart(reference)) << "explanation page";
    // The second run starts again from the explanation page, on the console the first run left
    // behind. This Enter answers its first prompt, so it stops at the construction page.
    device.typeEnter();
    runToPrompt();
    EXPECT_EQ(upperPart(console), upperPart(reference)) << "construction page";
}

// The name becomes part of the test's name, where GoogleTest takes letters, digits and underscores
// but no blanks, and it has to be unique within the list.
struct FirstReply {
    const char* name;
    Script keys;  // ends with Enter
};

std::string describeReply(const ::testing::TestParamInfo<FirstReply>& info) {
    return info.param.name;
}

// GoogleTest finds this by the argument's namespace and uses it in messages. Without it, a struct
// it cannot print would appear as a dump of its bytes.
void PrintTo(const FirstReply& reply, std::ostream* out) {
    *out << reply.name;
}

class WhateverIsTypedAtTheFirstPrompt : public ::testing::TestWithParam<FirstReply> {};

// The construction page looks the same after any reply, and columns 1, 2 and 80 of the rows
// from the frame's top down (the frame and what lies beside it) are what the explanation page
// had there: the blanking between the pages stays between them.
TEST_P(WhateverIsTypedAtTheFirstPrompt, ConstructionPageLooksTheSame) {
    lpda::HeadlessDevice referenceDevice;
    lpda::Console reference(referenceDevice);
    referenceDevice.typeEnter();
    EXPECT_THROW(lpda::showInfoPages(reference), lpda::ScriptExhausted);

    lpda::HeadlessDevice device;
    // Set before the pages run, so that the explanation page is still at hand after the
    // construction page has replaced it on the screen.
    device.keepFrames(true);
    lpda::Console console(device);
    GetParam().keys(device);
    EXPECT_THROW(lpda::showInfoPages(console), lpda::ScriptExhausted);

    const ScreenReader screen(console);
    // The full comparison below covers these points too, but can only say that something differs;
    // these two checks name the row or the pixel.
    expectTextArea(screen, constructionPage);
    expectFrame(screen);
    const lpda::FrameView shown = console.frame();
    const lpda::FrameView expected = reference.frame();
    // This form of std::equal reads as many pixels from the expected frame as the shown one holds,
    // so both must have the same size.
    EXPECT_TRUE(std::equal(shown.pixels.begin(), shown.pixels.end(), expected.pixels.begin()))
        << "the construction page differs from the one after Enter alone";

    // Stops the test here if nothing was recorded, since front() of an empty vector is undefined.
    ASSERT_FALSE(device.frames().empty());
    const lpda::HeadlessDevice::RecordedFrame& explanation = device.frames().front();
    // Starts at y 304, the first pixel line of row 20. The x values are taken from columns 1 (0 to
    // 7), 2 (8 to 15) and 80 (632 to 639), with the frame's lines at 2, 3, 635 and 636 among them.
    for (int y = 19 * lpda::cellHeightPx; y < lpda::screenHeightPx; ++y) {
        for (int x : {0, 1, 2, 3, 4, 7, 8, 15, 632, 634, 635, 636, 637, 639}) {
            // Both sides become int, so a failure shows colour numbers instead of characters.
            EXPECT_EQ(int{console.pixel(x, y)},
                      int{explanation.pixels[static_cast<std::size_t>(y * explanation.width + x)]})
                << "(" << x << ", " << y << ")";
        }
    }
}

// The text is passed on as CP437 bytes, not UTF-8, and Enter is added to end the reply.
void typeKeys(lpda::HeadlessDevice& device, const std::string& cp437) {
    device.type(cp437);
    device.typeEnter();
}

// The lengths are counted from the cursor in column 77. Three characters fill columns 77 to 79,
// the fourth lands in column 80 on the frame, and the fifth begins row 30. Row 29 takes 4 and row
// 30 takes 80, so a reply of 100 runs 16 characters past the last row. If the prompt moves, these
// lengths have to be worked out again.
INSTANTIATE_TEST_SUITE_P(
    InfoPages, WhateverIsTypedAtTheFirstPrompt,
    ::testing::Values(
        FirstReply{"EnterAlone", typeEnter},
        FirstReply{"NotANumber", [](lpda::HeadlessDevice& d) { typeKeys(d, "x"); }},
        FirstReply{"ThreeDigits", [](lpda::HeadlessDevice& d) { typeKeys(d, "123"); }},
        FirstReply{"ThreeLettersUpToColumn79", [](lpda::HeadlessDevice& d) { typeKeys(d, "abc"); }},
        FirstReply{"FunctionKeyAndTwoLetters",
                   [](lpda::HeadlessDevice& d) {
                       // Character code 0 with a scan code is how a PC keyboard reports a key that
                       // has no character.
                       d.type(lpda::Key{0, 0x3B});
                       typeKeys(d, "ab");
                   }},
        // Longer replies reach the frame in column 80 and row 30, where Enter scrolls.
        FirstReply{"FourLettersOntoTheFrame", [](lpda::HeadlessDevice& d) { typeKeys(d, "abcd"); }},
        FirstReply{"IntoRowThirty", [](lpda::HeadlessDevice& d) { typeKeys(d, "abcdefghij"); }},
        FirstReply{"PastTheLastRow",
                   [](lpda::HeadlessDevice& d) { typeKeys(d, std::string(100, 'z')); }},
        FirstReply{"PastTheLastRowThenDeletedToThree",
                   [](lpda::HeadlessDevice& d) {
                       // 90 characters are 6 more than the 84 cells left on the screen, and 87
                       // Backspaces bring the reply down to 3, a length that would have fitted
                       // beside the frame from the start.
                       d.type(std::string(90, 'z'));
                       for (int i = 0; i < 87; ++i) {
                           d.type(lpda::Key{8, 0x0E});
                       }
                       d.typeEnter();
                   }},
        FirstReply{"FourLettersDeletedWithEsc",
                   [](lpda::HeadlessDevice& d) {
                       d.type("abcd");
                       // Esc comes after the fourth letter has reached column 80, so the reply is
                       // taken back when the frame's cells have already been written to.
                       d.type(lpda::Key{27, 0x01});
                       d.typeEnter();
                   }}),
    describeReply);

// Holds text and not a script: the test itself types the Enter for the first prompt and the one
// that ends this reply.
struct SecondReply {
    const char* name;
    std::string typed;
};

void PrintTo(const SecondReply& reply, std::ostream* out) {
    *out << reply.name;
}

class AfterTheSecondPrompt : public ::testing::TestWithParam<SecondReply> {};

TEST_P(AfterTheSecondPrompt, ScreenIsBlankGraphicsInCyan) {
    lpda::HeadlessDevice device;
    lpda::Console console(device);
    device.typeEnter();
    device.type(GetParam().typed);
    device.typeEnter();
    // Expected to return. A further prompt would find no keys and throw ScriptExhausted, which
    // nothing here catches, so the test would fail.
    lpda::showInfoPages(console);

    // Together with the normal return this shows that the two prompts used up exactly the keys
    // queued: one Enter, then the text and its Enter.
    EXPECT_EQ(device.scriptLeft(), 0u);
    EXPECT_EQ(console.mode(), lpda::ScreenMode::graphics);
    // Nothing is drawn in this colour yet, as the all-black check below shows, so the console's
    // state is the one place to see it.
    EXPECT_EQ(console.foregroundColour(), 3);
    EXPECT_EQ(console.backgroundRgb(), 0x000000u);
    const lpda::FrameView frame = console.frame();
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(),
                            [](std::uint8_t colour) { return colour == 0; }));
}

// The second prompt's cursor is in column 65, so 16 characters fit in row 29 and 80 in row 30. Of
// the 120 here, 24 run past the last row.
INSTANTIATE_TEST_SUITE_P(InfoPages, AfterTheSecondPrompt,
                         ::testing::Values(SecondReply{"EnterAlone", ""},
                                           SecondReply{"AText", "weiter"},
                                           SecondReply{"PastTheLastRow", std::string(120, 'q')}),
                         [](const ::testing::TestParamInfo<SecondReply>& info) {
                             return std::string(info.param.name);
                         });

// The number of Enters selects the prompt: 0 aborts at the first, 1 answers that one and aborts at
// the second.
struct AbortAt {
    const char* name;
    int enterPressesBefore;
};

void PrintTo(const AbortAt& at, std::ostream* out) {
    *out << at.name;
}

class AbortKey : public ::testing::TestWithParam<AbortAt> {};

TEST_P(AbortKey, EndsTheProgramAtEitherPrompt) {
    lpda::HeadlessDevice device;
    lpda::Console console(device);
    for (int i = 0; i < GetParam().enterPressesBefore; ++i) {
        device.typeEnter();
    }
    // Text is pending when the abort comes, and an Enter follows it. If the abort were ignored,
    // the first prompt would be answered and the pages would run out of keys at the second; at the
    // second prompt they would return and reach ADD_FAILURE.
    device.type("ab");
    device.pressAbort();
    device.typeEnter();
    try {
        lpda::showInfoPages(console);
        ADD_FAILURE() << "the pages went on after the abort key";
    } catch (const lpda::ProgramEnd& end) {
        // An abort counts as a normal end of the program, not as an error.
        EXPECT_EQ(end.exitStatus, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(InfoPages, AbortKey,
                         ::testing::Values(AbortAt{"FirstPrompt", 0}, AbortAt{"SecondPrompt", 1}),
                         [](const ::testing::TestParamInfo<AbortAt>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
