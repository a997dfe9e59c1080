// The pattern at one frequency for the designer page: the cuts `lpda simulate --at MHZ --json`
// gives, from the same functions, and the full sphere for the picture in 3-D.
#pragma once

#include <atomic>
#include <functional>
#include <semaphore>
#include <string>

namespace httplib {
class Server;
}

namespace lpda::cli {

/// The pattern at `mhz` (the text of a decimal number within the design's sweep) of the
/// document's design, as one line of JSON: the item of `lpda simulate --at MHZ --json`'s
/// "patterns" with its "sphere" (theta and phi every 5 degrees, on no symmetry) and the
/// "wires" nec2c was given (each element's x along the boom and its half length, in metres,
/// at the height "height_m"). `progress` as for simulationAnswer: what it throws ends the runs.
std::string patternAnswer(const std::string& document, const std::string& mhz,
                          const std::function<void(int done, int total)>& progress);

/// POST /api/pattern?mhz=MHZ with the design document as its body, answered in the lines of
/// /api/simulate (waiting, progress DONE TOTAL, then result and the JSON of patternAnswer or
/// error and lpda's message), in one of the places of `simulations`.
void addPatternRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                     const std::atomic<bool>& stopping);

}  // namespace lpda::cli
