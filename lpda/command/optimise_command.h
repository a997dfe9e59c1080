// `lpda optimise`: the band and the goal in, the design that meets it (or the closest) out.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/search.h"
#include "nec/nec_model.h"

namespace lpda::cli {

inline constexpr int exitGoalMissed = 3;

/// A command line the search cannot take (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// "0.9" fixes a variable, "0.85:0.95" bounds it.
Bounds boundsFrom(const std::string& text, const std::string& option);

struct OptimiseOptions {
    DesignInput band;            // a data set or --lower and --upper
    std::string series = "any";  // classic, carrel or any
    std::optional<std::string> tau, sigma, feederOhm, stubCm;
    nec::ModelOptions model;  // diameter and termination
    double referenceOhm = 50;
    double powerW = 1000;  // the transmitter's, for the load's watts
    Goal goal;
    SearchSettings search;
    std::optional<int> searchPoints;
    bool map = false;
    int mapSteps = 25;
    std::string plotFile;
    std::string saveName;
    std::string saveDesignFile;  // the winner as a design file
    DesignDocument document;     // the design in force: model, surroundings, notes
    std::string deckFile;
    bool json = false;
    bool progressBar = false;
    int jobs = 0;
    double timeLimitSeconds = 600;
    bool timing = false;
    /// Called now and then while nec2c runs, from several threads at once; what it throws
    /// ends the runs at once and comes out of runOptimise.
    std::function<void()> stillWanted;
    /// With json: where the JSON goes instead of standard output.
    std::string* jsonText = nullptr;
};

/// An item of the JSON's "evaluated": the design's variables, its stage, objective, figures
/// and violation.
std::string evaluatedJson(const Evaluated& evaluated);

/// Runs the search and prints the result; returns 0 when the goal is met, exitGoalMissed
/// when no design in reach meets the constraints. Throws UsageError for refused options and
/// other exceptions for a failed run.
int runOptimise(const OptimiseOptions& options);

}  // namespace lpda::cli
