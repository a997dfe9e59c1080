// The side view, the info and construction pages, and the gain diagram.
#pragma once

#include "console/console.h"

namespace lpda {

/// The side-view page down to its caption; leaves foreground 13, cursor at row 18, column 1.
void showSideView(Console& console);

/// The explanation page and the construction page, each waiting for Enter.
void showInfoPages(Console& console);

/// Runs "kurvbild" through the command interpreter, then leaves the screen in text mode so
/// that the result screen really switches back to graphics.
void showGainDiagram(Console& console);

}  // namespace lpda
