/*
 * Declares the options of the search's goal and effort and merges a design document with the typed
 * options into one OptimiseOptions. After parsing, takePlan first lets takeDocumentPlan fill in
 * the saved plan or the defaults, then writes each typed option over it. The search's effort takes
 * another path: those options write into OptimiseOptions directly, except the search points, which
 * applyTo copies.
 */
#include "lpda/command/search_options.h"

#include "console/translation.h"
#include "lpda/command/option_checks.h"
#include "nec/nec_model.h"

namespace lpda::cli {

// The values land in this object's own members, and takePlan copies those that were typed. The
// defaults named in the help, 2 for the SWR and 15 dB, are set in takeDocumentPlan and must be
// changed in both places.
void GoalArguments::add(CLI::App* command) {
    const std::string goalGroup = tr("Goal");
    goal =
        command
            ->add_option("--goal", goalText,
                         tr("gain (the highest worst-case forward gain, the default) or flat (the "
                            "least spread)"))
            ->type_name("gain|flat")
            ->check(CLI::IsMember({"gain", "flat"}))
            ->group(goalGroup);
    maxSwr = command
                 ->add_option("--max-swr", maxSwrValue,
                              tr("highest SWR allowed over the band (default 2)"))
                 ->type_name("SWR")
                 ->check(decimalNumber())
                 ->group(goalGroup);
    minFb = command
                ->add_option("--min-fb", minFbValue,
                             tr("lowest front-to-back ratio allowed (default 15)"))
                ->type_name("DB")
                ->check(decimalNumber())
                ->group(goalGroup);
    maxBoom =
        command
            ->add_option(
                "--max-boom", maxBoomValue,
                tr("longest boom allowed, with the shorted stub the booms carry behind the longest "
                   "element"))
            ->type_name("CM")
            ->check(positiveNumber())
            ->group(goalGroup);
    maxElements =
        command->add_option("--max-elements", maxElementsValue, tr("most elements allowed"))
            ->type_name("N")
            ->check(CLI::Range(1, 23))
            ->group(goalGroup);
    maxTakeoff =
        command
            ->add_option("--max-takeoff", maxTakeoffValue,
                         tr("over ground: the highest take-off angle allowed over the band"))
            ->type_name("DEG")
            ->check(decimalNumber())
            ->group(goalGroup);
    maxLoadLoss =
        command
            ->add_option("--max-load-loss", maxLoadLossValue,
                         tr("the largest share of the input power the termination may take at any "
                            "frequency"))
            ->type_name("PCT")
            ->check(CLI::Range(0.0, 100.0))
            ->group(goalGroup);
}

// Binds straight to the fields of `options`, so it has to outlive parsing, and what it holds
// beforehand is the default. The defaults in the help texts repeat those values.
void SearchArguments::add(CLI::App* command, OptimiseOptions& options) {
    const std::string searchGroup = tr("Search");
    command
        ->add_option("--grid", options.search.gridSteps,
                     tr("grid steps per axis of the global stage (default 5)"))
        ->type_name("N")
        ->check(CLI::Range(1, 50))
        ->group(searchGroup);
    command
        ->add_option("--starts", options.search.polishStarts,
                     tr("local searches per series (default 2)"))
        ->type_name("N")
        ->check(CLI::Range(0, 20))
        ->group(searchGroup);
    command
        ->add_option("--evaluations", options.search.polishBudget,
                     tr("designs per local search (default 40)"))
        ->type_name("N")
        ->check(CLI::Range(1, 10000))
        ->group(searchGroup);
    command
        ->add_option("--seed", options.search.seed,
                     tr("seed of NLopt's random numbers (default 1)"))
        ->type_name("N")
        ->group(searchGroup);
    // Held apart from `options` so that applyTo can leave options.searchPoints untouched when the
    // option was not typed.
    searchPointsOption = command
                             ->add_option("--search-points", searchPoints,
                                          tr("frequencies per design during the search"))
                             ->type_name("N")
                             ->check(CLI::Range(1, 10000))
                             ->group(searchGroup);
    command
        ->add_flag("--map", options.map,
                   tr("evaluate a whole 25 x 25 grid over tau x sigma for the map"))
        ->group(searchGroup);
}

// Needs add() first, as the pointer is used without a null test.
void SearchArguments::applyTo(OptimiseOptions& options) const {
    if (searchPointsOption->count() > 0) {
        options.searchPoints = searchPoints;
    }
}

namespace {

/// "LOW:HIGH" of a range, as the bounds' options take it, every digit kept.
std::string rangeText(const ValueRange& range) {
    return nec::numberText(range.low) + ":" + nec::numberText(range.high);
}

}  // namespace

// Sets the goal, series and model whether or not the document has a saved plan, so it overwrites
// earlier values and must run before typed options are applied.
void takeDocumentPlan(OptimiseOptions& options, const DesignDocument& document,
                      const DesignInput& input) {
    options.document = document;
    // The band comes either from the data set or from the two limits, not from both.
    if (input.dataSet) {
        options.band.dataSet = input.dataSet;
    } else {
        options.band.lowerMHz = input.lowerMHz;
        options.band.upperMHz = input.upperMHz;
    }
    options.band.documentName = input.documentName;  // the winner's title names the file
    options.model = modelOptionsOf(document);
    // The SWR's reference as simulate takes it: the feed impedance the design aims at.
    options.referenceOhm = document.referenceOhm.value_or(document.feedOhm.value_or(50));
    // A document without a plan is treated as one with an empty plan, so the lines below need no
    // second branch.
    const SearchPlan saved = document.search.value_or(SearchPlan{});
    options.series = saved.series.empty() ? std::string("any") : saved.series;
    // Ranges go back into the text form of the command line, so saved and typed ones reach the
    // search alike. A range the plan lacks leaves its target as it was.
    for (const auto& [range, target] :
         {std::pair{&saved.tau, &options.tau}, std::pair{&saved.sigma, &options.sigma},
          std::pair{&saved.feederOhm, &options.feederOhm},
          std::pair{&saved.stubCm, &options.stubCm}}) {
        if (*range) {
            *target = rangeText(**range);
        }
    }
    // Whatever is not "flat", an empty goal included, means the highest worst-case gain.
    options.goal.kind = saved.goal == "flat" ? GoalKind::flat : GoalKind::highestWorstGain;
    options.goal.maxSwr = saved.maxSwr.value_or(2);
    options.goal.minFrontToBackDb = saved.minFrontToBackDb.value_or(15);
    // These four limits have no default: unset stays unset, and no such limit is handed on.
    options.goal.maxBoomCm = saved.maxBoomCm;
    options.goal.maxElements = saved.maxElements;
    options.goal.maxTakeoffDeg = saved.maxTakeoffDeg;
    options.goal.maxLoadLossPercent = saved.maxLoadLossPercent;
}

// Both groups must have been added for the search, since the tau and sigma pointers are null
// otherwise. The document goes first and the typed options second; the other way round the file
// would win.
void takePlan(OptimiseOptions& options, const DesignSource& source, const DesignArguments& design,
              const ModelArguments& model, const GoalArguments& plan) {
    takeDocumentPlan(options, source.document, source.input);
    if (design.seriesOption->count() > 0) {
        options.series = design.series;
    }
    // A typed text replaces the saved range whole: --tau 0.9 over a saved range fixes tau at one
    // value instead of narrowing the range.
    for (const auto& [option, text, target] :
         {std::tuple{design.tauOption, &design.tauText, &options.tau},
          std::tuple{design.sigmaOption, &design.sigmaText, &options.sigma},
          std::tuple{model.feederOption, &model.feederText, &options.feederOhm},
          std::tuple{model.stubOption, &model.stubText, &options.stubCm}}) {
        if (option->count() > 0) {
            *target = *text;
        }
    }
    // Each goal is replaced by itself. With a saved SWR limit of 1.5 and --min-fb 20, the search
    // keeps 1.5 and takes 20 dB.
    if (plan.goal->count() > 0) {
        options.goal.kind = plan.goalText == "flat" ? GoalKind::flat : GoalKind::highestWorstGain;
    }
    if (plan.maxSwr->count() > 0) {
        options.goal.maxSwr = plan.maxSwrValue;
    }
    if (plan.minFb->count() > 0) {
        options.goal.minFrontToBackDb = plan.minFbValue;
    }
    if (plan.maxBoom->count() > 0) {
        options.goal.maxBoomCm = plan.maxBoomValue;
    }
    if (plan.maxElements->count() > 0) {
        options.goal.maxElements = plan.maxElementsValue;
    }
    if (plan.maxTakeoff->count() > 0) {
        options.goal.maxTakeoffDeg = plan.maxTakeoffValue;
    }
    if (plan.maxLoadLoss->count() > 0) {
        options.goal.maxLoadLossPercent = plan.maxLoadLossValue;
    }
}

}  // namespace lpda::cli
