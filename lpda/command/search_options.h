// The options of `lpda optimise` beyond the design and its model: the goal and its
// constraints, and how the search runs. With a design file, what it holds of a search stands
// where no option is given.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "lpda/command/optimise_command.h"
#include "lpda/command/option_groups.h"

namespace lpda::cli {

/// The goal and the constraints.
struct GoalArguments {
    std::string goalText = "gain";
    double maxSwrValue = 2;
    double minFbValue = 15;
    double maxBoomValue = 0;
    int maxElementsValue = 0;
    double maxTakeoffValue = 0;
    double maxLoadLossValue = 0;
    CLI::Option* goal = nullptr;
    CLI::Option* maxSwr = nullptr;
    CLI::Option* minFb = nullptr;
    CLI::Option* maxBoom = nullptr;
    CLI::Option* maxElements = nullptr;
    CLI::Option* maxTakeoff = nullptr;
    CLI::Option* maxLoadLoss = nullptr;

    void add(CLI::App* command);
};

/// The grid, the local searches and their sweep.
struct SearchArguments {
    int searchPoints = 0;
    CLI::Option* searchPointsOption = nullptr;

    /// --grid, --starts, --evaluations, --seed and --map straight into `options`.
    void add(CLI::App* command, OptimiseOptions& options);
    void applyTo(OptimiseOptions& options) const;
};

/// The search a design document holds, as `lpda optimise NAME.lpda` takes it with no option
/// over it: its band, model, surroundings, goal and bounds.
void takeDocumentPlan(OptimiseOptions& options, const DesignDocument& document,
                      const DesignInput& input);

/// The search in force: the band, the model and the goal of the design file (if any) with the
/// options given over them.
void takePlan(OptimiseOptions& options, const DesignSource& source, const DesignArguments& design,
              const ModelArguments& model, const GoalArguments& goal);

}  // namespace lpda::cli
