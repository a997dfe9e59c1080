// The search of `lpda optimise` for the designer page: the same run, each design handed to the
// page as it is evaluated, and at the end the JSON `lpda optimise --json` prints.
#pragma once

#include <atomic>
#include <functional>
#include <semaphore>
#include <string>

#include "lpda/evaluation/search.h"

namespace httplib {
class Server;
}

namespace lpda::cli {

/// How the search runs, as --grid, --starts and --evaluations give it.
struct SearchRun {
    int gridSteps = 5;
    int polishStarts = 2;
    int polishBudget = 40;
};

/// The JSON `lpda optimise NAME.lpda --json` (with the options of `run`) prints for the
/// document's text: its bands, model, ground and height, the goal and the bounds its search
/// holds. `each` is called with every design as it is evaluated, `stillWanted` now and then
/// from the runs' threads; what either throws ends the nec2c runs at once and comes out of
/// here. Throws UsageError, DesignError or another std::exception with lpda's message.
std::string searchAnswer(const std::string& document, const SearchRun& run,
                         const std::function<void(const Evaluated&)>& each,
                         const std::function<void()>& stillWanted);

/// POST /api/search[?grid=N&starts=N&evaluations=N] with the design document as its body,
/// answered in lines: `waiting` while every place of `simulations` is taken, `design` and the
/// JSON of each evaluated design (the item of the JSON's "evaluated"), `running` now and then
/// while nec2c runs, then `result` and the JSON of searchAnswer, or `error` and lpda's message.
void addSearchRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                    const std::atomic<bool>& stopping);

}  // namespace lpda::cli
