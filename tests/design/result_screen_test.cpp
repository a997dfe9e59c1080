// The result screen as the user sees it: header, element table, prompt, the rule and the
// divider, the not-calculable line and its pause, and a pending arithmetic fault.
#include "design/result_screen.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "design/design.h"
#include "tests/support/screen_reader.h"

namespace {

using lpda::operator""_cp;
using lpda::testing::ScreenReader;

// Rows and columns count from 1, as the reader counts them; `colour` is the palette number the
// text must be drawn in.
struct Shown {
    int row;
    int column;
    int colour;
    std::string text;  // UTF-8
};

// Every entry stands where and in the colour given, and nothing else is on rows `fromRow` to
// `toRow`. Row 5 holds the rule and column 45 of rows 2 to 5 the divider: not compared as text.
void expectScreen(const ScreenReader& screen, const std::vector<Shown>& entries, int fromRow,
                  int toRow) {
    // This pass checks place and colour of each entry, also of entries outside `fromRow` to
    // `toRow`. The pass below checks text only, but catches anything extra on the rows in that
    // range.
    for (const Shown& entry : entries) {
        EXPECT_TRUE(screen.shows(entry.row, entry.column, entry.text, entry.colour))
            << "row " << entry.row << " column " << entry.column;
    }
    for (int row = fromRow; row <= toRow; ++row) {
        if (row == 5) {
            continue;
        }
        // The expected row starts as a full line of blanks, so a stray character anywhere on it
        // makes the comparison fail.
        std::string expected(lpda::columns, ' ');
        for (const Shown& entry : entries) {
            if (entry.row == row) {
                // Code page 437 has one byte per character, so byte offsets equal columns. In
                // UTF-8 the "ä" of "Boomlänge" takes two bytes and would shift everything after
                // it.
                const std::string cp437 = lpda::cp437FromUtf8(entry.text);
                // Exactly as many blanks are replaced as characters come in, so the row keeps its
                // length; column 56 becomes offset 55.
                expected.replace(static_cast<std::size_t>(entry.column - 1), cp437.size(), cp437);
            }
        }
        std::string shown = lpda::cp437FromUtf8(screen.row(row));
        if (row >= 2 && row <= 4) {
            // Offset 44 is column 45. It is blanked on both sides, so whatever the reader makes of
            // the divider's pixels there cannot matter.
            shown[44] = expected[44] = ' ';
        }
        // Both sides go back to UTF-8 so that a failure message shows readable umlauts.
        EXPECT_EQ(lpda::utf8FromCp437(shown), lpda::utf8FromCp437(expected)) << "row " << row;
    }
}

class ResultScreen : public ::testing::Test {
  protected:
    // Fills in the parameters as if the user had accepted the guide value, then computes the
    // design. The guide must come first, because it becomes the effective spacing factor the
    // computation works with: .1805 for factor 0.95 and "n", .0596 for "j". A failed assertion
    // here leaves only this helper, not the calling test.
    void design(float lowerMHz, float upperMHz, float factor, const std::string& dualBand) {
        parameters.dataSetName = "INI.dat";
        parameters.lowerMHz = lowerMHz;
        parameters.upperMHz = upperMHz;
        parameters.shorteningFactor = factor;
        parameters.dualBand = dualBand;
        result.spacingGuide = lpda::spacingGuideFor(factor, dualBand);
        parameters.effectiveSpacingFactor = result.spacingGuide;
        ASSERT_EQ(lpda::computeDesign(parameters, result), lpda::ArithmeticFault::none);
    }

    // Shows the screen and answers its prompt with Enter.
    void showAndAnswer() {
        // Enter is queued before the call because the screen reads its prompt from the script;
        // with the script empty, the call throws `ScriptExhausted`.
        device.typeEnter();
        lpda::showResultScreen(console, parameters, result);
    }

    // The device has to stand before the console, which is constructed from it: members are
    // initialized in the order of declaration.
    lpda::HeadlessDevice device;
    lpda::Console console{device};
    lpda::DesignParameters parameters;
    lpda::DesignResult result;
};

// Each length is 0.95 times the one before (52.3, 49.7, 47.2), and spacing n stands on the row of
// element n+1. The totals add unrounded spacings: 106.0 + 34.3 would give 140.3, yet row 10 shows
// 140.2.
const std::vector<Shown> twoMetreTable{
    {6, 3, 10, "Element 1=   52.3 cm"},    {6, 56, 13, "(GESAMT)"},
    {7, 3, 10, "Element 2=   49.7 cm"},    {7, 30, 11, "Abstand 1=  35.9 cm"},
    {7, 56, 13, "Boomlänge =   35.9 cm"},  {8, 3, 10, "Element 3=   47.2 cm"},
    {8, 30, 11, "Abstand 2=  35.3 cm"},    {8, 56, 13, "Boomlänge =   71.2 cm"},
    {9, 3, 10, "Element 4=   44.8 cm"},    {9, 30, 11, "Abstand 3=  34.8 cm"},
    {9, 56, 13, "Boomlänge =  106.0 cm"},  {10, 3, 10, "Element 5=   42.6 cm"},
    {10, 30, 11, "Abstand 4=  34.3 cm"},   {10, 56, 13, "Boomlänge =  140.2 cm"},
    {11, 3, 10, "Element 6=   40.5 cm"},   {11, 30, 11, "Abstand 5=  33.8 cm"},
    {11, 56, 13, "Boomlänge =  174.0 cm"}, {12, 3, 10, "Element 7=   38.4 cm"},
    {12, 30, 11, "Abstand 6=  33.2 cm"},   {12, 56, 13, "Boomlänge =  207.2 cm"},
    {13, 56, 14, "[PRT-SCRN] / [RETURN]"},
};

std::vector<Shown> joined(std::vector<Shown> first, const std::vector<Shown>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(ResultScreen, SingleBandTwoMetreDesign) {
    design(144, 146, 0.95f, "n");
    showAndAnswer();
    const std::vector<Shown> header{
        {2, 3, 14, "EINBAND-LPDA (INI.dat)   144 - 146 MHz"},
        {2, 47, 14, " MAXIMALER GEWINN ca. 9.52  dBd"},
        {3, 3, 14, "KÜRZESTES  ELEMENT   =  38.97 cm"},
        {3, 47, 14, " bei SPACE-RICHTWERT    = .1805"},
        {4, 3, 14, "ELEMENT-VERKÜRZUNGSFAKTOR = .95 "},
        {4, 47, 14, " EINGABE-SPACE-FAKTOR   = .1805"},
    };
    // Checking starts at row 1, which has no entry here: the single-band header must leave it
    // blank.
    expectScreen(ScreenReader(console), joined(header, twoMetreTable), 1, lpda::graphicsRows);
}

TEST_F(ResultScreen, DualBandTwoMetreDesign) {
    // "j" keeps the element lengths but cuts the spacings to about 0.33 of the single-band ones:
    // 35.9 cm becomes 11.8 cm, and the boom 68.4 cm instead of 207.2 cm. The second band is three
    // times the first, 3 x 144 = 432 to 3 x 146 = 438 MHz, with its middle at 3 x 145 = 435.
    design(144, 146, 0.95f, "j");
    showAndAnswer();
    const std::vector<Shown> shown{
        {1, 3, 14, "DUOBAND-LPDA (INI.dat) 144 - 146 MHz"},
        {1, 47, 14, " für 145 MHz: = GEWINN-DIAGRAMM"},
        {2, 3, 13, "ENTSPRECHEND (3f) 432 - 438 MHz"},
        {2, 47, 13, " 435 MHz - GEWINN ca. 9.52  dBd"},
        {3, 3, 14, "KÜRZESTES  ELEMENT   =  38.97 cm"},
        {3, 47, 13, " bei SPACE-RICHTWERT    = .0596"},
        {4, 3, 14, "ELEMENT-VERKÜRZUNGSFAKTOR = .95 "},
        {4, 47, 13, " EINGABE-SPACE-FAKTOR   = .0596"},
        {6, 3, 10, "Element 1=   52.3 cm"},
        {6, 56, 13, "(GESAMT)"},
        {7, 3, 10, "Element 2=   49.7 cm"},
        {7, 30, 11, "Abstand 1=  11.8 cm"},
        {7, 56, 13, "Boomlänge =   11.8 cm"},
        {8, 3, 10, "Element 3=   47.2 cm"},
        {8, 30, 11, "Abstand 2=  11.7 cm"},
        {8, 56, 13, "Boomlänge =   23.5 cm"},
        {9, 3, 10, "Element 4=   44.8 cm"},
        {9, 30, 11, "Abstand 3=  11.5 cm"},
        {9, 56, 13, "Boomlänge =   35.0 cm"},
        {10, 3, 10, "Element 5=   42.6 cm"},
        {10, 30, 11, "Abstand 4=  11.3 cm"},
        {10, 56, 13, "Boomlänge =   46.3 cm"},
        {11, 3, 10, "Element 6=   40.5 cm"},
        {11, 30, 11, "Abstand 5=  11.1 cm"},
        {11, 56, 13, "Boomlänge =   57.4 cm"},
        {12, 3, 10, "Element 7=   38.4 cm"},
        {12, 30, 11, "Abstand 6=  11.0 cm"},
        {12, 56, 13, "Boomlänge =   68.4 cm"},
        {13, 56, 14, "[PRT-SCRN] / [RETURN]"},
    };
    expectScreen(ScreenReader(console), shown, 1, lpda::graphicsRows);
}

TEST_F(ResultScreen, AnyOtherDualBandAnswerLeavesTheBandLinesAndTheSpacingFactorsOut) {
    // Only the exact answers "n" and "j" select a header; case counts, and "ja" is not taken as
    // "j". The single-band table is still expected, so such answers get the single-band spacings.
    for (const std::string answer : {"", "x", "J", "N", "ja"}) {
        SCOPED_TRACE("dualBand \"" + answer + "\"");
        design(144, 146, 0.95f, answer);
        showAndAnswer();
        const std::vector<Shown> header{
            {3, 3, 14, "KÜRZESTES  ELEMENT   =  38.97 cm"},
            {4, 3, 14, "ELEMENT-VERKÜRZUNGSFAKTOR = .95 "},
        };
        expectScreen(ScreenReader(console), joined(header, twoMetreTable), 1, lpda::graphicsRows);
    }
}

TEST_F(ResultScreen, RuleUnderTheHeaderAndDividerBetweenItsHalves) {
    for (const std::string answer : {"n", "j"}) {
        SCOPED_TRACE("dualBand \"" + answer + "\"");
        design(144, 146, 0.95f, answer);
        showAndAnswer();
        const ScreenReader screen(console);
        struct Pixel {
            int x;
            int y;
            int colour;
        };
        // Coordinates count from 0. The rule covers x 15 to 615 on y 69 and 70, the divider x 359
        // from y 30 to 67. The entries of colour 0 lie one pixel outside, so a line that is too
        // long or too thick fails as well as one too short.
        const std::vector<Pixel> pixels{
            {15, 69, 14}, {615, 69, 14}, {15, 70, 14}, {615, 70, 14}, {320, 70, 14}, {14, 69, 0},
            {616, 70, 0}, {15, 68, 0},   {615, 71, 0}, {359, 30, 13}, {359, 48, 13}, {359, 67, 13},
            {359, 29, 0}, {359, 68, 0},  {358, 48, 0}, {360, 48, 0},
        };
        for (const Pixel& p : pixels) {
            EXPECT_EQ(screen.pixel(p.x, p.y), p.colour) << "pixel " << p.x << "," << p.y;
        }
    }
}

TEST_F(ResultScreen, PromptWaitsAfterItsTextAndEnterEndsIt) {
    design(144, 146, 0.95f, "n");
    // Nothing is typed yet, so the exception stops the call at the prompt and leaves the cursor
    // where input would begin.
    EXPECT_THROW(lpda::showResultScreen(console, parameters, result), lpda::ScriptExhausted);
    EXPECT_EQ(console.cursorRow(), 13);
    // The prompt starts at column 56 and is 21 characters long: 56 + 21 = 77.
    EXPECT_EQ(console.cursorColumn(), 77);
    EXPECT_EQ(console.foregroundColour(), 14);

    // Whatever is typed is discarded; the line ends after Enter.
    device.type("123"_cp);
    showAndAnswer();
    EXPECT_EQ(console.cursorRow(), 14);
    EXPECT_EQ(console.cursorColumn(), 1);
    // An empty script shows that the digits were consumed along with Enter and are not left for
    // the next reader.
    EXPECT_EQ(device.scriptLeft(), 0u);
}

TEST_F(ResultScreen, OneElementHasNoSpacingAndNoTotal) {
    // With the lower limit above the upper one, the table ends at its first element. No spacing
    // follows, so "(GESAMT)" is missing from row 6 and the prompt moves up to row 7.
    design(200, 144, 0.95f, "n");
    showAndAnswer();
    const std::vector<Shown> shown{
        {6, 3, 10, "Element 1=   37.6 cm"},
        {7, 56, 14, "[PRT-SCRN] / [RETURN]"},
    };
    expectScreen(ScreenReader(console), shown, 6, lpda::graphicsRows);
}

TEST_F(ResultScreen, TwentyThreeElementsEndWithThePromptOnRow29) {
    // Element n stands on row n + 5, so the 23rd takes row 28 and the prompt row 29.
    design(50, 450, 0.89f, "n");
    ASSERT_TRUE(result.calculable);
    EXPECT_THROW(lpda::showResultScreen(console, parameters, result), lpda::ScriptExhausted);
    EXPECT_EQ(console.cursorRow(), 29);
    EXPECT_EQ(console.cursorColumn(), 77);
    const std::vector<Shown> shown{
        {6, 3, 10, "Element 1=  150.6 cm"},    {6, 56, 13, "(GESAMT)"},
        {7, 3, 10, "Element 2=  134.0 cm"},    {7, 30, 11, "Abstand 1=  90.6 cm"},
        {7, 56, 13, "Boomlänge =   90.6 cm"},  {28, 3, 10, "Element23=   11.6 cm"},
        {28, 30, 11, "Abstand22=  66.0 cm"},   {28, 56, 13, "Boomlänge = 1709.2 cm"},
        {29, 56, 14, "[PRT-SCRN] / [RETURN]"},
    };
    const ScreenReader screen(console);
    // Only rows listed in full can be compared as text. Rows 8 to 27 have no entries and would
    // fail as unexpected text, hence the two separate ranges.
    expectScreen(screen, shown, 6, 7);
    expectScreen(screen, shown, 28, 28);
    // Row 29 up to the prompt's end; the waiting cursor stands after it.
    EXPECT_EQ(screen.text(29, 1, 76), std::string(55, ' ') + "[PRT-SCRN] / [RETURN]");
    EXPECT_EQ(screen.row(30), std::string(lpda::columns, ' '));
}

TEST_F(ResultScreen, RedrawnTheSameAfterTextMode) {
    design(144, 146, 0.95f, "j");
    showAndAnswer();
    const lpda::FrameView first = console.frame();
    // The pixels are copied before the screen is drawn again, so that the later comparison is with
    // the first picture and not with whatever the view shows by then.
    const std::vector<std::uint8_t> firstPixels(first.pixels.begin(), first.pixels.end());

    // The gain diagram hands back in text mode; the screen switches back itself.
    console.clearScreen();
    console.enterTextMode();
    showAndAnswer();
    EXPECT_EQ(console.mode(), lpda::ScreenMode::graphics);
    const lpda::FrameView second = console.frame();
    // Comparing every pixel also covers colours, the rule and the divider, which a comparison of
    // text would miss.
    EXPECT_TRUE(std::vector<std::uint8_t>(second.pixels.begin(), second.pixels.end()) ==
                firstPixels);
}

// The 23 rows are drawn and replaced at once by the error line; the pause is 100 seconds.
class NotCalculable : public ResultScreen {
  protected:
    static std::string errorLineAlone() {
        // The dump puts a newline between rows and drops trailing blanks: nine newlines lead to
        // row 10, and the rest stand for the empty rows below it.
        return std::string(9, '\n') +
               "    Nicht berechenbare Werte --- Verkürzungsfaktor verringern" +
               std::string(lpda::graphicsRows - 10, '\n');
    }

    struct Case {
        const char* name;
        float lowerMHz;
        float upperMHz;
        float factor;
    };
    // At factor 0.89 the 50-450 MHz design just fits, with element 23 at 11.6 cm. A factor nearer
    // 1 shortens more slowly: 150.6 cm x 0.894^22 is still about 12.8 cm, and with 0.9 about 14.8
    // cm. Factor 1 does not shorten the elements at all, and 1.2 lengthens them.
    const std::vector<Case> cases{
        {"50-450 MHz, 0.894", 50, 450, 0.894f},
        {"50-450 MHz, 0.9", 50, 450, 0.9f},
        {"factor 1", 144, 146, 1.0f},
        {"factor 1.2", 144, 146, 1.2f},
    };
};

TEST_F(NotCalculable, ErrorLineStandsAloneWhileThePauseWaits) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        design(c.lowerMHz, c.upperMHz, c.factor, "n");
        ASSERT_FALSE(result.calculable);
        // No Enter is queued, and yet the call has to return: this path ends with the pause and
        // never reaches the prompt.
        lpda::showResultScreen(console, parameters, result);
        // The picture shown while the pause waited.
        const auto& shownFrame = device.lastFrame();
        // The reader is given the frame the device last received, not the console's present state,
        // which is what the other tests read.
        const ScreenReader screen(
            lpda::FrameView{shownFrame.pixels, shownFrame.width, shownFrame.height});
        EXPECT_EQ(screen.dump(), errorLineAlone());
        EXPECT_TRUE(screen.shows(
            10, 2, "   Nicht berechenbare Werte --- Verkürzungsfaktor verringern", 13));
    }
}

TEST_F(NotCalculable, AKeyEndsThePauseAndStaysPending) {
    design(50, 450, 0.894f, "n");
    device.type("a"_cp);
    lpda::showResultScreen(console, parameters, result);
    EXPECT_EQ(ScreenReader(console).dump(), errorLineAlone());
    // Unlike the prompt, which discards what is typed, the pause leaves the key to the next
    // reader.
    EXPECT_EQ(console.pollKey(), "a");
}

TEST_F(NotCalculable, ThePauseRunsOutAfter100Seconds) {
    design(50, 450, 0.9f, "n");
    // Elapsed time is the difference of two readings, so the clock's starting value does not
    // matter.
    const std::uint64_t startTicks = device.ticks();
    device.letTimePass();
    lpda::showResultScreen(console, parameters, result);
    // 100 s of 18.2065 ticks, rounded to the nearest tick.
    EXPECT_EQ(device.ticks() - startTicks, 1821u);
    EXPECT_EQ(console.pollKey(), "");
}

TEST_F(ResultScreen, APendingOverflowIsRaisedByTheFirstPrintedNumber) {
    // The fields are set by hand because `design` asserts that no fault occurs, and this one must.
    // At 1e-37 MHz the first element would be some 1e40 cm long, beyond the binary32 maximum of
    // about 3.4e38.
    parameters.dataSetName = "INI.dat";
    parameters.lowerMHz = 1e-37f;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.dualBand = "n";
    parameters.effectiveSpacingFactor = 0.1805f;
    // The computation reports the overflow as a return value. Handing it to the console makes it
    // pending, and it is thrown only when a number is printed.
    console.setPendingFault(lpda::computeDesign(parameters, result));
    try {
        lpda::showResultScreen(console, parameters, result);
        FAIL() << "no failure raised";
    } catch (const lpda::Failure& failure) {
        EXPECT_EQ(failure.code, lpda::failure_code::overflow);
    }
    const ScreenReader screen(console);
    EXPECT_TRUE(screen.shows(2, 3, "EINBAND-LPDA (INI.dat)  ", 14));
    // The text before the number is 24 characters from column 3, so it ends at column 26. The 54
    // columns from 27 to the right edge must be blank: no part of the number was printed.
    EXPECT_EQ(screen.text(2, 27, 54), std::string(54, ' '));
}

// Three times a limit frequency near the top of binary32 is an overflow of its own.
TEST_F(ResultScreen, AnOverflowingTripleFrequencyIsRaisedWhenPrinted) {
    // 2e38 fits binary32, but three times that, 6e38, does not. The two limits add up to 0,
    // whereas two positive ones of this size would add up to 4e38 and overflow as well. The design
    // itself is therefore free of faults, and the failure arises while the screen is drawn.
    design(2e38f, -2e38f, 0.95f, "j");
    try {
        lpda::showResultScreen(console, parameters, result);
        FAIL() << "no failure raised";
    } catch (const lpda::Failure& failure) {
        EXPECT_EQ(failure.code, lpda::failure_code::overflow);
    }
    const ScreenReader screen(console);
    EXPECT_TRUE(screen.shows(2, 3, "ENTSPRECHEND (3f)", 13));
    // "ENTSPRECHEND (3f)" fills columns 3 to 19; the 25 blanks reach from column 20 to 44, just
    // short of the divider's column.
    EXPECT_EQ(screen.text(2, 20, 25), std::string(25, ' '));
}

}  // namespace
