// The title screen, the first picture of the program and of every form pass.
#pragma once

#include "console/console.h"

namespace lpda {

/// Clears the screen, enters graphics mode and draws the title in rows 2 to 5 and 7; leaves
/// the cursor at row 8, column 1 and the foreground at 13.
void showTitle(Console& console);

}  // namespace lpda
