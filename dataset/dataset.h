// The load and save dialogs and the input form.
#pragma once

#include <string>

#include "console/console.h"
#include "design/design_records.h"

namespace lpda {

/// The start-up dialog: lists the data set files, asks for a name, reads that data set.
void runLoadDialog(Console& console, DesignParameters& parameters);

/// Asks for a new name, writes the data set under it and ends the program.
[[noreturn]] void runSaveDialog(Console& console, DesignParameters& parameters);

/// The input form: asks the five fields and sets the spacing guide on the way.
void runInputForm(Console& console, DesignParameters& parameters, DesignResult& result);

}  // namespace lpda
