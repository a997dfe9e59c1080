#include "info/info.h"

namespace lpda {

void showGainDiagram(Console& console) {
    console.clearScreen();
    console.runCommand("kurvbild");
    // The chart leaves the display in text mode while the console still believes in graphics
    // mode; entering text mode makes both agree, so the result screen really switches back.
    console.clearScreen();
    console.enterTextMode();
}

}  // namespace lpda
