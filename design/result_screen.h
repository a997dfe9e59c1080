// The result screen: the computed design as the user sees it.
#pragma once

#include "console/console.h"
#include "design/design_records.h"

namespace lpda {

/// Draws the result screen and waits for its prompt (calculable), or shows the
/// not-calculable line and waits up to 100 seconds for a key.
void showResultScreen(Console& console, const DesignParameters& parameters,
                      const DesignResult& result);

}  // namespace lpda
