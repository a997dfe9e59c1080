// The title screen: "LPDA" in block letters with its version and date, and the author line.
#include "dataset/title.h"

#include <array>
#include <string_view>

#include "console/cp437.h"

namespace lpda {

namespace {

// Rows 2 to 5: each stroke of the block letters is followed by a thin shadow.
constexpr std::array<std::string_view, 4> blockLetters = {
    "                       █│      ▌▀▀▀▀█│  ▌▀▀▀▀▄   ▌▀▀▀▀█│",
    "                       █│      █│   █│  █│   █│  █│   █│",
    "                       █│      █▀▀▀▀▀   █│   █│  █▀▀▀▀█│ - 7e ",
    "                       █▄▄▄█│  █│      ▄█▄▄▄▄▌┘  █│   █│   (01.02.2000)",
};

}  // namespace

void showTitle(Console& console) {
    console.clearScreen();
    console.enterGraphicsMode();
    console.moveCursor(1, 1);
    console.setColours(13, 0);
    console.endLine();  // row 1 stays empty
    for (std::string_view line : blockLetters) {
        console.printText(cp437FromUtf8(line));
        console.endLine();
    }
    console.moveCursor(7, 24);
    console.printText("ANTENNA CALCULATION  de QX 7 ZRB");
    console.endLine();
}

}  // namespace lpda
