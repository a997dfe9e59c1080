// The menu under the result screen.
#include <array>
#include <string>

#include "app/main_cycle.h"
#include "console/cp437.h"
#include "console/number_text.h"

namespace lpda {

namespace {

// The separators land on the two blanks between the items, and after the last one.
constexpr std::array<int, 5> separatorColumns = {12, 31, 46, 61, 73};

MenuAction actionFor(const std::string& menuChoice) {
    // Compared exactly: a capital X or "x " is not "x" and shows the gain diagram.
    if (menuChoice.empty()) {
        return MenuAction::recalculate;
    }
    if (menuChoice == "g") {
        return MenuAction::gainDiagram;
    }
    if (menuChoice == "d") {
        return MenuAction::save;
    }
    if (menuChoice == "b") {
        return MenuAction::infoPages;
    }
    if (menuChoice == "x") {
        return MenuAction::end;
    }
    return MenuAction::gainDiagram;
}

}  // namespace

MenuAction runMenu(Console& console) {
    console.drawBox(15, 446, 619, 465, 13);
    console.pollKey();  // a key typed ahead is not taken as the choice

    console.moveCursor(29, 4);
    console.setColours(14, 0);
    console.printText(
        "x = ENDE  <-┘ = NEUBERECHN.  b = INFO-BILD  d = DATEINAME  g = GEWINN     "_cp);
    console.endLine();

    const std::string bar = " ▌"_cp;
    for (int column : separatorColumns) {
        console.moveCursor(29, column);
        console.setColours(13, 0);
        console.printText(bar);
        console.endLine();
    }

    console.moveCursor(29, 77);
    console.setColours(14, 0);
    const std::string menuChoice = textFromLine(console.lineInput());
    return actionFor(menuChoice);
}

}  // namespace lpda
