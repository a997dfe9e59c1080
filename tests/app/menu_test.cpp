// The menu under the result screen: its line and the dispatch of every answer.
#include <string>

#include "app/main_cycle.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless_device.h"
#include "tests/support/screen_reader.h"

namespace lpda::testing {
namespace {

// Runs runMenu against a headless device whose keys are scripted beforehand, then checks the
// returned action and the picture left on the console. Keys must be queued before the call,
// because a wait with no key left throws ScriptExhausted.
struct MenuCase {
    const char* typed;
    MenuAction action;
};

class MenuDispatch : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuDispatch, ComparesTheChoiceExactly) {
    HeadlessDevice device;
    Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    device.type(GetParam().typed);
    device.typeEnter();
    EXPECT_EQ(runMenu(console), GetParam().action) << "typed \"" << GetParam().typed << '"';
}

// Leading blanks, quotes and anything from a comma on do not count, so "   x" and "x,zz" both end
// the program. A trailing blank and the letter case do count: "x " and "X" match no letter and
// fall to gainDiagram, like "q". An empty answer is a choice of its own, recalculate.
INSTANTIATE_TEST_SUITE_P(
    Answers, MenuDispatch,
    ::testing::Values(MenuCase{"", MenuAction::recalculate}, MenuCase{"g", MenuAction::gainDiagram},
                      MenuCase{"d", MenuAction::save}, MenuCase{"b", MenuAction::infoPages},
                      MenuCase{"x", MenuAction::end}, MenuCase{"   x", MenuAction::end},
                      MenuCase{"x,zz", MenuAction::end}, MenuCase{"X", MenuAction::gainDiagram},
                      MenuCase{"G", MenuAction::gainDiagram},
                      MenuCase{"q", MenuAction::gainDiagram},
                      MenuCase{"xy", MenuAction::gainDiagram},
                      MenuCase{"x ", MenuAction::gainDiagram},
                      MenuCase{"\"b\"", MenuAction::infoPages}));

TEST(Menu, ShowsItsItemsBetweenBarsInAFrame) {
    HeadlessDevice device;
    Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    EXPECT_THROW(runMenu(console), ScriptExhausted);  // stopped at the prompt

    const ScreenReader screen(console);
    const char* items[] = {"x = ENDE", "<-┘ = NEUBERECHN.", "b = INFO-BILD", "d = DATEINAME",
                           "g = GEWINN"};
    const int itemColumns[] = {4, 14, 33, 48, 63};
    const int barColumns[] = {13, 32, 47, 62, 74};
    for (int i = 0; i < 5; ++i) {
        // An item is followed by one blank and its bar: "x = ENDE" fills columns 4 to 11, so the
        // text " ▌" starts at 12 and the bar stands in 13.
        EXPECT_TRUE(screen.shows(29, itemColumns[i], items[i], 14));
        EXPECT_TRUE(screen.shows(29, barColumns[i] - 1, " ▌", 13));
    }
    // The frame lies two pixels outside row 29, from column 3 to column 77.
    for (int x : {15, 300, 619}) {
        // Character rows are 16 pixels high, so row 29 covers y 448 to 463 and the horizontal
        // sides fall on 446 and 465.
        EXPECT_EQ(screen.pixel(x, 446), 13) << x;
        EXPECT_EQ(screen.pixel(x, 465), 13) << x;
    }
    EXPECT_EQ(screen.pixel(15, 455), 13);
    EXPECT_EQ(screen.pixel(619, 455), 13);
    EXPECT_EQ(console.cursorRow(), 29);
    EXPECT_EQ(console.cursorColumn(), 77);
}

TEST(Menu, KeyTypedAheadIsDiscarded) {
    HeadlessDevice device;
    Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    // The "g" is pending before the menu starts, while "x" arrives at the prompt. If the pending
    // key were kept, the answer would be "gx" and give gainDiagram.
    device.typeAhead("g");
    device.type("x");
    device.typeEnter();
    EXPECT_EQ(runMenu(console), MenuAction::end);
}

}  // namespace
}  // namespace lpda::testing
