// The input form on the headless device: what it shows, which answers it takes, which it
// asks again, and the guide value it offers for the spacing factor.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "dataset/dataset.h"
#include "design/design.h"
#include "tests/dataset/screen_at_prompt.h"
#include "tests/support/screen_reader.h"

namespace lpda::testing {
namespace {

// Feeds runInputForm keys typed ahead into a HeadlessDevice, then reads the outcome from the
// console picture and the parameters. The keys have to be scripted before the form starts; when
// they run out, ScriptExhausted ends the run. Tests use that exception to look at a form that is
// still waiting: the cursor row tells which field it asks for, and screenAtPrompt undoes the
// inverted cursor cell. A completed form is read with a plain ScreenReader. Fixture tests make one
// run on shared members, while table tests build a new device, console and parameter set per case,
// so no keys or pixels carry over.
const std::string help1Row27 =
    "            Für Duoband-LPDA hier < j > für ja eingeben, sonst < n >     ";
const std::string help1Row29 =
    "   ( Duoband-LPDA ist z.B. eine 2-m LPDA bis 146 MHz mit 1/3 Spacefaktor.)";
const std::string help2Row28 =
    "   Untere Grenzfrequenz in MHz errechnet das längste Element   (Element 1)   ";
const std::string help3Row28 =
    "          Obere Grenzfrequenz in MHz errechnet das kürzeste Element          ";
// Index 0, 1 and 2 stand in screen rows 27, 28 and 29; help5 is laid out the same way.
const std::vector<std::string> help4 = {
    "  Element-Verkürzungsfaktor verkürzt die Elemente um den eingegebenen Faktor ",
    "                 also auf .xx Prozent der bisherigen Länge.                  ",
    "                 Eingaben von .84 bis ca .988 sind möglich.                  "};
const std::vector<std::string> help5 = {
    "         Spacefaktor:  Bestimmt den Abstand von Ele.1...bis...Ele.2           ",
    "                  Eingaben von .04 bis .189 sind möglich.                     ",
    "   Richtwert für Maximalgewinn wird vorgegeben und kann übernommen werden.    "};
// A help row runs from column 2 to column 79, so a row without text has to read as 78 blanks, not
// just as a missing text.
const std::string blankHelp(78, ' ');

/// A help text with blanks up to the 78 cells of a help row.
std::string padded(const std::string& utf8) {
    // Cells are counted on the CP437 form, where an umlaut is one byte; in UTF-8 it takes two, and
    // counting those would leave the row short by one blank per umlaut. The text must not exceed
    // 78 cells, because the unsigned subtraction would wrap round to a huge count.
    return utf8 + std::string(78 - cp437FromUtf8(utf8).size(), ' ');
}

/// Single band, 144 to 146 MHz, factor 0.95, spacing factor 0.15 (not the guide 0.1805).
DesignParameters sampleParameters() {
    // A spacing factor of 0.15 lets a test tell the stored value from the guide 0.1805 when Enter
    // is pressed. effectiveSpacingFactor keeps its default, so a change to it shows that the form
    // got through the last field.
    DesignParameters parameters;
    parameters.dualBand = "n";
    parameters.lowerMHz = 144;
    parameters.upperMHz = 146;
    parameters.shorteningFactor = 0.95f;
    parameters.spacingFactor = 0.15f;
    parameters.dataSetName = "INI.dat";
    return parameters;
}

void expectSameParameters(const DesignParameters& found, const DesignParameters& expected) {
    // Floats are compared exactly, because a kept value has to come through unchanged and not just
    // nearly so. EXPECT instead of ASSERT lets one run report every field that differs.
    EXPECT_EQ(found.dualBand, expected.dualBand);
    EXPECT_EQ(found.lowerMHz, expected.lowerMHz);
    EXPECT_EQ(found.upperMHz, expected.upperMHz);
    EXPECT_EQ(found.shorteningFactor, expected.shorteningFactor);
    EXPECT_EQ(found.spacingFactor, expected.spacingFactor);
    EXPECT_EQ(found.effectiveSpacingFactor, expected.effectiveSpacingFactor);
    EXPECT_EQ(found.dataSetName, expected.dataSetName);
}

// Holds what one run of the form needs. Call answer() first and run() second; afterwards the
// members show what the form had written when it completed or ran out of keys.
class InputForm : public ::testing::Test {
  protected:
    /// Each answer is typed and ended with Enter; "" is Enter alone.
    void answer(const std::vector<std::string>& answers) {
        // The text is converted to CP437 first, so that an umlaut arrives as one key and not as
        // the two bytes of its UTF-8 form.
        for (const std::string& text : answers) {
            device_.type(cp437FromUtf8(text));
            device_.typeEnter();
        }
    }

    /// Runs the form: true when it completed, false when it waits for a key not typed.
    bool run() {
        // Only the exhausted script is caught. Another exception escapes and fails the test
        // instead of passing for a form that waits.
        try {
            runInputForm(console_, parameters_, result_);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }

    // The order of these members matters: they are built in the order of declaration, and the
    // initializer of console_ needs a finished device_.
    HeadlessDevice device_;
    Console console_{device_};
    DesignParameters parameters_ = sampleParameters();
    DesignResult result_;
};

// The screen -------------------------------------------------------------------------------

TEST_F(InputForm, SetUpShowsTextsLabelsValuesAndFrames) {
    // With no keys scripted the form stops in its first field, dual band in row 14. This has to be
    // an ASSERT: screenAtPrompt inverts the cursor cell whether or not the form waits, so after a
    // completed form it would spoil a good cell.
    ASSERT_FALSE(run());
    ASSERT_EQ(console_.cursorRow(), 14);
    ASSERT_EQ(console_.cursorColumn(), 43);
    const ScreenReader screen = screenAtPrompt(console_);

    EXPECT_TRUE(screen.shows(7, 24, "ANTENNA CALCULATION  de QX 7 ZRB", 13));  // the title
    // Column 1 holds the frame, drawn over the first blank of these texts.
    EXPECT_TRUE(screen.shows(10, 2, "                     Eingabe, mit [RETURN] abschließen.", 14));
    // The sentence is checked in three pieces because its colour changes. The first piece has 41
    // cells, columns 2 to 42, and the next starts at 43 in colour 12, the colour in which the old
    // values are shown below.
    EXPECT_TRUE(screen.shows(11, 2, "               Mit nur [RETURN] wird der ", 14));
    EXPECT_TRUE(screen.shows(11, 43, "bisherige Wert", 12));
    EXPECT_TRUE(screen.shows(11, 58, "übernommen.", 14));

    struct Label {
        int row;
        int column;
        std::string text;
    };
    // The labels to the left of the values carry leading blanks so that they end together in
    // column 41: 25 cells from column 17, or 20 cells from column 22. The value area starts right
    // after them at column 42.
    for (const Label& label : std::vector<Label>{
             {16, 22, "UNTERE GRENZFREQUENZ"},
             {16, 51, "MHz."},
             {18, 22, " OBERE GRENZFREQUENZ"},
             {18, 51, "MHz."},
             {20, 17, "  ELE.-VERKÜRZUNGS FAKTOR"},
             {22, 22, "         SPACEFAKTOR"},
             {14, 22, "  DUOBAND-LPDA (j/n)"},
         }) {
        EXPECT_TRUE(screen.shows(label.row, label.column, label.text, 10));
    }
    EXPECT_TRUE(screen.shows(24, 28, "Geladene Datei: - INI.dat -", 13));

    // The values: the first digit or point where the answer is typed.
    EXPECT_TRUE(screen.shows(14, 42, " Einbd. ", 12));
    // The nine cells cover columns 42 to 50, up to the unit at column 51. The number begins at 43,
    // where the cursor waits, with a blank before it.
    EXPECT_TRUE(screen.shows(16, 42, " 144     ", 12));
    EXPECT_TRUE(screen.shows(18, 42, " 146     ", 12));
    EXPECT_TRUE(screen.shows(20, 42, " .95 ", 12));
    // The stored 0.15 must not show here. The guide depends on the dual-band answer and the
    // shortening factor, and neither has been accepted yet.
    EXPECT_EQ(screen.text(22, 42, 30), std::string(30, ' '));  // no spacing factor yet

    EXPECT_TRUE(screen.shows(27, 2, help1Row27, 14));
    EXPECT_EQ(screen.text(28, 2, 78), blankHelp);
    EXPECT_TRUE(screen.shows(29, 2, help1Row29, 14));

    // Coordinates count from 0, unlike the rows and columns of text, which count from 1.
    struct Pixel {
        int x;
        int y;
        int colour;
    };
    // A double frame is sampled on both of its lines, for example x = 1 and x = 3, and at some
    // places between them. The black pixel at y = 392 proves the gap between the upper frame,
    // which ends at 390, and the help frame, which begins at 395.
    for (const Pixel& p : std::vector<Pixel>{
             // upper double frame, with black between its two lines
             {1, 200, 10},
             {2, 200, 0},
             {3, 200, 10},
             {639, 200, 10},
             {637, 200, 10},
             {320, 1, 10},
             {320, 3, 10},
             {320, 388, 10},
             {320, 390, 10},
             {320, 389, 0},
             // the frame around the title line
             {21, 100, 10},
             {617, 100, 10},
             {300, 90, 10},
             {300, 117, 10},
             // the help frame
             {1, 450, 13},
             {3, 450, 13},
             {639, 450, 13},
             {637, 450, 13},
             {320, 395, 13},
             {320, 397, 13},
             {320, 477, 13},
             {320, 479, 13},
             {320, 392, 0},
         }) {
        EXPECT_EQ(screen.pixel(p.x, p.y), p.colour) << "pixel (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(InputForm, WithoutDataSetShowsZerosAndNoMarker) {
    // Default parameters replace the sample before the run. The empty cells in row 14 then show
    // that neither \"Einbd.\" nor \"Duobd.\" is put up without a dual-band value.
    parameters_ = DesignParameters{};
    parameters_.dataSetName = "INI.dat";
    ASSERT_FALSE(run());
    const ScreenReader screen = screenAtPrompt(console_);
    EXPECT_EQ(screen.text(14, 43, 8), std::string(8, ' '));
    EXPECT_TRUE(screen.shows(16, 42, " 0 ", 12));
    EXPECT_TRUE(screen.shows(18, 42, " 0 ", 12));
    EXPECT_TRUE(screen.shows(20, 42, " 0 ", 12));
    EXPECT_TRUE(screen.shows(24, 28, "Geladene Datei: - INI.dat -", 13));
}

TEST_F(InputForm, EachFieldShowsItsHelp) {
    struct Case {
        int enters;  // fields accepted before
        int waitingRow;
        std::string row27, row28, row29;
    };
    // Fields are two rows apart, so the waiting row is 14 plus twice the accepted fields: three
    // Enters lead to row 20. The blank rows matter as much as the texts, since they show that the
    // help of the field before has been wiped.
    const std::vector<Case> cases = {
        {0, 14, help1Row27, blankHelp, help1Row29}, {1, 16, blankHelp, help2Row28, blankHelp},
        {2, 18, blankHelp, help3Row28, blankHelp},  {3, 20, help4[0], help4[1], help4[2]},
        {4, 22, help5[0], help5[1], help5[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("waiting in row " + std::to_string(c.waitingRow));
        // These locals are used instead of the fixture's members, because each case needs an
        // unused script and a screen without traces of the case before.
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = sampleParameters();
        DesignResult result;
        for (int i = 0; i < c.enters; ++i) {
            device.typeEnter();
        }
        EXPECT_THROW(runInputForm(console, parameters, result), ScriptExhausted);
        EXPECT_EQ(console.cursorRow(), c.waitingRow);
        EXPECT_EQ(console.cursorColumn(), 43);
        const ScreenReader screen = screenAtPrompt(console);
        // Up to column 79, so that nothing else stands in a row.
        EXPECT_TRUE(screen.shows(27, 2, padded(c.row27), 14));
        EXPECT_TRUE(screen.shows(28, 2, padded(c.row28), 14));
        EXPECT_TRUE(screen.shows(29, 2, padded(c.row29), 14));
    }
}

TEST_F(InputForm, GuideValueStandsWhereTheSpacingFactorIsTyped) {
    // Four Enters accept the fields up to the shortening factor, which makes the guide known: 0.95
    // without dual band gives 0.1805. It is shown with five decimals and without a leading zero,
    // in place of the stored 0.15.
    answer({"", "", "", ""});
    ASSERT_FALSE(run());
    EXPECT_EQ(result_.spacingGuide, 0.1805f);
    ASSERT_EQ(console_.cursorRow(), 22);
    EXPECT_TRUE(screenAtPrompt(console_).shows(22, 42, " .18050 ", 12));
}

TEST_F(InputForm, TypedAnswerClearsWhatALongerOldValueLeavesBehindIt) {
    // Here \"50\" goes over the longer \"144\", and \"0.1\" over a guide that fills six cells.
    // Without clearing, the first would read \"504\".
    answer({"", "50", "", "0.9", "0.1"});
    ASSERT_TRUE(run());
    // The form has completed, so no cell is inverted and the plain reader is the right one.
    const ScreenReader screen(console_);
    EXPECT_TRUE(screen.shows(14, 43, "Einbd.", 12));  // Enter alone: the value stays shown
    // Eight cells from column 43 reach column 50. The next check makes sure that the clearing
    // stops there and spares the unit. Typed text is in colour 14, a kept value in 12.
    EXPECT_TRUE(screen.shows(16, 43, "50      ", 14));
    EXPECT_TRUE(screen.shows(16, 51, "MHz.", 10));
    EXPECT_TRUE(screen.shows(18, 42, " 146 ", 12));
    EXPECT_TRUE(screen.shows(20, 43, "0.9 ", 14));
    EXPECT_TRUE(screen.shows(22, 43, "0.1   ", 14));
}

// The answers ------------------------------------------------------------------------------

TEST_F(InputForm, EnterAloneKeepsEveryValueAndTakesTheGuide) {
    answer({"", "", "", "", ""});
    ASSERT_TRUE(run());
    DesignParameters expected = sampleParameters();
    // Enter in the last field sets the effective factor to the guide, while spacingFactor keeps
    // its 0.15. The two fields differ from here on.
    expected.effectiveSpacingFactor = 0.1805f;
    expectSameParameters(parameters_, expected);
    // Nothing left over means that the form read five answers, neither skipping a field nor ending
    // early.
    EXPECT_EQ(device_.scriptLeft(), 0u);
}

TEST(InputFormAnswers, DualBand) {
    struct Case {
        std::string typed;
        std::string before;
        std::string after;
        std::string shown;  // at row 14 from column 43
        int colour;
    };
    // The rows fix how an answer is read: capitals become small, leading blanks are dropped,
    // blanks alone count as Enter, and a comma ends the answer unless it stands in quotes.
    // Anything else is taken as it is; \"x\" and \"ja\" are accepted but get no marker.
    const std::vector<Case> cases = {
        {"J", "n", "j", "Duobd.", 12},   {"N", "j", "n", "Einbd.", 12},
        {"n", "j", "n", "Einbd.", 12},   {"j", "n", "j", "Duobd.", 12},
        {"x", "j", "x", "x     ", 14},  // no marker: the answer stays as typed
        {"   ", "j", "j", "Duobd.", 12}, {"  n", "j", "n", "Einbd.", 12},
        {"j,n", "n", "j", "Duobd.", 12}, {"\"a,b\"", "n", "a,b", "\"a,b\" ", 14},
        {"ja", "n", "ja", "ja    ", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "' over '" + c.before + "'");
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = sampleParameters();
        parameters.dualBand = c.before;
        DesignResult result;
        device.type(c.typed);
        // The first Enter ends the typed answer and the other four keep the remaining fields.
        for (int i = 0; i < 5; ++i) {
            device.typeEnter();
        }
        runInputForm(console, parameters, result);
        EXPECT_EQ(parameters.dualBand, c.after);
        EXPECT_TRUE(ScreenReader(console).shows(14, 43, c.shown, c.colour));
        // Ties the stored answer to the guide. A typed \"J\" gets the dual-band guide because the
        // form stores \"j\"; \"ja\" gets the single-band one, since spacingGuideFor wants exactly
        // \"j\".
        EXPECT_EQ(result.spacingGuide, spacingGuideFor(0.95f, c.after));
    }
}

TEST(InputFormAnswers, Numbers) {
    struct Case {
        int field;  // 2 lower, 3 upper, 4 shortening factor
        std::vector<std::string> typed;
        float expected;
    };
    // Reading stops at the first character that does not fit, so \"12,5\" gives 12. A text without
    // a number counts as 0, and 0 means the same as Enter: the old value stays. The shortening
    // factor has an upper bound of 0.989, itself allowed. A case with a refused answer needs a
    // second one, or the script would run one Enter short.
    const std::vector<Case> cases = {
        {2, {"50"}, 50},
        {2, {"abc"}, 144},
        {2, {"0"}, 144},
        {2, {"12,5"}, 12},
        {2, {"-5"}, -5},  // no bound: negative values are taken
        {2, {"2E2"}, 200},
        {2, {" 7.5"}, 7.5f},
        {3, {"146.5"}, 146.5f},
        {3, {"abc"}, 146},
        {4, {"0.989"}, 0.989f},
        {4, {"0.9891", ""}, 0.95f},  // refused, then Enter keeps the value before it
        {4, {"1.2", "0.9"}, 0.9f},
        {4, {"0.5"}, 0.5f},  // below the help text's .84, still taken
        {4, {"0"}, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + ", first answer '" + c.typed[0] + "'");
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = sampleParameters();
        DesignResult result;
        // Fields are answered strictly in order, so the others get an Enter to reach the field
        // under test and then the end of the form.
        for (int field = 1; field <= 5; ++field) {
            if (field == c.field) {
                for (const std::string& text : c.typed) {
                    device.type(text);
                    device.typeEnter();
                }
            } else {
                device.typeEnter();
            }
        }
        runInputForm(console, parameters, result);
        const float found = c.field == 2   ? parameters.lowerMHz
                            : c.field == 3 ? parameters.upperMHz
                                           : parameters.shorteningFactor;
        EXPECT_EQ(found, c.expected);
        // The guide has to follow the factor finally accepted: after \"1.2\" is refused and
        // \"0.9\" taken, it belongs to 0.9.
        EXPECT_EQ(result.spacingGuide,
                  spacingGuideFor(parameters.shorteningFactor, parameters.dualBand));
    }
}

TEST(InputFormAnswers, SpacingFactor) {
    struct Case {
        std::string what;
        std::string dualBand;
        float shorteningFactor;
        std::vector<std::string> typed;  // in field 5
        float effective;
        float spacingFactor;
    };
    // A typed number sets both factors, Enter just the effective one. The limit of 0.19 holds for
    // the guide too: 1.2 gives 0.228, so Enter is refused and a number has to follow, while 0.995
    // gives 0.18905 and passes.
    const std::vector<Case> cases = {
        {"Enter takes the guide", "n", 0.95f, {""}, 0.1805f, 0.15f},
        {"dual-band guide", "j", 0.95f, {""}, spacingGuideFor(0.95f, "j"), 0.15f},
        {"0.19 is the limit", "n", 0.95f, {"0.19"}, 0.19f, 0.19f},
        {"below the help text's .04", "n", 0.95f, {"0.01"}, 0.01f, 0.01f},
        {"0.2 refused, then Enter", "n", 0.95f, {"0.2", ""}, 0.1805f, 0.15f},
        {"0 is Enter", "n", 0.95f, {"0"}, 0.1805f, 0.15f},
        {"guide of 1.2 refused", "n", 1.2f, {"", "0.12"}, 0.12f, 0.12f},
        {"guide of 0.995 taken", "n", 0.995f, {""}, 0.18905f, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = sampleParameters();
        parameters.dualBand = c.dualBand;
        parameters.shorteningFactor = c.shorteningFactor;  // as read from a file
        DesignResult result;
        // These Enters also accept a shortening factor of 1.2 or 0.995 that is already stored,
        // though typing such a value is refused. Without that, the last two cases could not reach
        // field 5.
        for (int i = 0; i < 4; ++i) {
            device.typeEnter();
        }
        for (const std::string& text : c.typed) {
            device.type(text);
            device.typeEnter();
        }
        runInputForm(console, parameters, result);
        EXPECT_EQ(parameters.effectiveSpacingFactor, c.effective);
        EXPECT_EQ(parameters.spacingFactor, c.spacingFactor);
        EXPECT_EQ(parameters.shorteningFactor, c.shorteningFactor);
        // Proves the refusals: had \"0.2\" been accepted, the form would have completed and left
        // the following Enter unread.
        EXPECT_EQ(device.scriptLeft(), 0u);
    }
}

// Each case ends on an answer the form must not take. The form then asks again, finds no more keys
// and throws, which leaves the cursor in the row of the refused field.
TEST(InputFormAnswers, RefusedAnswerIsAskedAgainAndChangesNothing) {
    struct Case {
        std::string what;
        DesignParameters start;
        std::vector<std::string> answers;  // the last one is refused
        int waitingRow;
    };
    // Builds a start state in one expression: a copy of the sample with one change applied. The
    // sample itself is made anew on each call.
    const auto with = [](auto change) {
        DesignParameters parameters = sampleParameters();
        change(parameters);
        return parameters;
    };
    // Enter keeps the old value, so it is refused where that value is itself unusable: an empty
    // dual-band answer, a 0, or a guide above 0.19. The answers before the last are plain Enters
    // and change nothing themselves, which the comparison with the start state relies on.
    const std::vector<Case> cases = {
        {"no dual-band answer", with([](auto& p) { p.dualBand = ""; }), {""}, 14},
        {"blanks for dual band", with([](auto& p) { p.dualBand = ""; }), {"   "}, 14},
        {"lower limit 0", with([](auto& p) { p.lowerMHz = 0; }), {"", ""}, 16},
        {"lower limit abc", with([](auto& p) { p.lowerMHz = 0; }), {"", "abc"}, 16},
        {"lower limit 0 typed", with([](auto& p) { p.lowerMHz = 0; }), {"", "0"}, 16},
        {"upper limit 0", with([](auto& p) { p.upperMHz = 0; }), {"", "", ""}, 18},
        {"factor 0", with([](auto& p) { p.shorteningFactor = 0; }), {"", "", "", ""}, 20},
        {"factor 0.9891", sampleParameters(), {"", "", "", "0.9891"}, 20},
        {"spacing factor 0.2", sampleParameters(), {"", "", "", "", "0.2"}, 22},
        {"guide above 0.19",
         with([](auto& p) { p.shorteningFactor = 1.2f; }),
         {"", "", "", "", ""},
         22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessDevice device;
        Console console(device);
        DesignParameters parameters = c.start;
        DesignResult result;
        for (const std::string& text : c.answers) {
            device.type(text);
            device.typeEnter();
        }
        EXPECT_THROW(runInputForm(console, parameters, result), ScriptExhausted);
        // An accepted answer would show here as the next field's row, for example 22 instead of 20
        // for \"0.9891\". In the last field it would complete the form, and the throw would be
        // missing.
        EXPECT_EQ(console.cursorRow(), c.waitingRow);
        EXPECT_EQ(console.cursorColumn(), 43);
        expectSameParameters(parameters, c.start);
    }
}

}  // namespace
}  // namespace lpda::testing
