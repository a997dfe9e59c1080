// `lpda simulate --json` for the designer page: the same steps and functions as the command
// line's, with the progress handed to the page as frequencies finish.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lpda::cli {

/// The JSON `lpda simulate --json NAME.lpda` prints for the document's text. `progress` is
/// called about every 100 ms with the frequencies finished and their total; what it throws
/// ends the nec2c runs at once and comes out of here. Throws DesignError, RunError or another
/// std::exception with lpda's message otherwise.
/// A VNA's Touchstone file as --measured reads it, its text sent by the page.
struct MeasuredFile {
    std::string name;  // the file's name on the user's side, for lpda's messages
    std::string text;
};

/// `atMHz` are the frequencies of --at: their patterns besides the sweep; `measured` the
/// file of --measured, read by lpda's own reader before anything runs.
std::string simulationAnswer(const std::string& document, const std::vector<double>& atMHz,
                             const std::optional<MeasuredFile>& measured,
                             const std::function<void(int done, int total)>& progress);

}  // namespace lpda::cli
