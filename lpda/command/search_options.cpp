#include "lpda/command/search_options.h"

#include "console/translation.h"
#include "lpda/command/option_checks.h"
#include "nec/nec_model.h"

namespace lpda::cli {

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

void takePlan(OptimiseOptions& options, const DesignSource& source, const DesignArguments& design,
              const ModelArguments& model, const GoalArguments& plan) {
    options.document = source.document;
    if (source.input.dataSet) {
        options.band.dataSet = source.input.dataSet;
    } else {
        options.band.lowerMHz = source.input.lowerMHz;
        options.band.upperMHz = source.input.upperMHz;
    }
    options.model = modelOptionsOf(source.document);
    options.referenceOhm = source.document.referenceOhm.value_or(50);
    const SearchPlan saved = source.document.search.value_or(SearchPlan{});
    options.series = design.seriesOption->count() > 0 ? design.series
                     : saved.series.empty()           ? std::string("any")
                                                      : saved.series;
    for (const auto& [option, text, range, target] :
         {std::tuple{design.tauOption, &design.tauText, &saved.tau, &options.tau},
          std::tuple{design.sigmaOption, &design.sigmaText, &saved.sigma, &options.sigma},
          std::tuple{model.feederOption, &model.feederText, &saved.feederOhm, &options.feederOhm},
          std::tuple{model.stubOption, &model.stubText, &saved.stubCm, &options.stubCm}}) {
        if (option->count() > 0) {
            *target = *text;
        } else if (*range) {
            *target = rangeText(**range);
        }
    }
    const bool flat = plan.goal->count() > 0 ? plan.goalText == "flat" : saved.goal == "flat";
    options.goal.kind = flat ? GoalKind::flat : GoalKind::highestWorstGain;
    options.goal.maxSwr = plan.maxSwr->count() > 0 ? plan.maxSwrValue : saved.maxSwr.value_or(2);
    options.goal.minFrontToBackDb =
        plan.minFb->count() > 0 ? plan.minFbValue : saved.minFrontToBackDb.value_or(15);
    options.goal.maxBoomCm =
        plan.maxBoom->count() > 0 ? std::optional(plan.maxBoomValue) : saved.maxBoomCm;
    options.goal.maxElements =
        plan.maxElements->count() > 0 ? std::optional(plan.maxElementsValue) : saved.maxElements;
    options.goal.maxTakeoffDeg =
        plan.maxTakeoff->count() > 0 ? std::optional(plan.maxTakeoffValue) : saved.maxTakeoffDeg;
    options.goal.maxLoadLossPercent = plan.maxLoadLoss->count() > 0
                                          ? std::optional(plan.maxLoadLossValue)
                                          : saved.maxLoadLossPercent;
}

}  // namespace lpda::cli
