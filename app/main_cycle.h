// The program flow: start-up, the main cycle, the menu and the failure trap.
#pragma once

#include <functional>
#include <string_view>

#include "console/console.h"
#include "design/design_records.h"

namespace lpda {

/// The steps of the program, numbered for the fatal failure message ("at pgm-ctr:").
enum class Step : int {
    title = 10,
    loadDialog = 20,
    inputForm = 30,
    storeDataSet = 40,
    computeDesign = 50,
    resultScreen = 60,
    menu = 70,
    infoPages = 80,
    gainDiagram = 90,
    saveDialog = 100,
};

enum class MenuAction { recalculate, gainDiagram, save, infoPages, end };

/// Draws the menu under the result screen and reads the choice.
MenuAction runMenu(Console& console);

/// How the user hears of a failure that the trap takes, which the screen never shows: the
/// words (without the program's name) go to standard error in any case, and to this, which a
/// window puts in its title.
using FailureNotice = std::function<void(std::string_view words)>;

/// Runs the program from start-up to its end, which always comes as a thrown ProgramEnd.
[[noreturn]] void mainCycle(Console& console, DesignParameters& parameters, DesignResult& result,
                            const FailureNotice& notice = {});

}  // namespace lpda
