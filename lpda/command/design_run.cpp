/*
 * Takes a design document and its computed design to the contents of the table, the sheet and the
 * plots. The model comes from the document, modelForFeed may rebuild it with a feeder found for
 * the given feed, and sheetSimulationOf runs it through nec2c. The simulation goes in steps that
 * depend on each other: raw results, performances at the regular points, refined points, then plot
 * and summary from these.
 */
#include "lpda/command/design_run.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "console/translation.h"
#include "lpda/command/builder_options.h"
#include "lpda/evaluation/feeder_match.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/simulation_json.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

CutListOptions tableOptionsOf(const DesignDocument& document, const Design& computed) {
    CutListOptions options = cutListOptions(computed, mountingOf(document), document.taper,
                                            document.diameterMm, document.diametersMm);
    options.boomLineCm = boomLineCm(document, computed);
    // A through-boom mount has a separate feeder, so the booms have no line spacing to show and no
    // model is built for it.
    if (document.boom && document.mount != Mount::throughBoom) {
        // The booms as the feeder line: their spacing for the model's default feeder.
        options.boomLine = boomSpacingOf(modelOf(document, computed));
    }
    return options;
}

nec::Model modelForFeed(const DesignDocument& document, const Design& computed) {
    nec::Model first = modelOf(document, computed);
    // A search makes sense just when the feed was given and the feeder was not: a feeder the user
    // chose is kept, and a default feed sets no aim of its own.
    if (!first.feederIsDefault || first.feedIsDefault) {
        return first;
    }
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        // The missing program is a warning and not an error; it goes to stderr so that it does not
        // mix with output on stdout.
        std::cerr << "lpda: "
                  << tr("nec2c not found on PATH: the feeder for the given feed is Carrel's "
                        "relation's, not checked by simulation")
                  << '\n';
        return first;
    }
    nec::RunSettings settings;
    settings.nec2c = *nec2c;
    // hardware_concurrency may return 0 when the number is unknown; at least one run is needed.
    settings.parallelRuns = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    nec::Model found =
        nec::buildModel(computed.parameters, computed.result,
                        withFeederFound(computed, modelOptionsOf(document), settings));
    // The rebuilt model comes from the options and the found feeder, so the sweeps are copied from
    // the first model to simulate the same bands.
    found.sweeps = first.sweeps;  // the document's bands
    return found;
}

/// The plot of a simulation: every point with its band, the pattern at the centre.
PlotData plotDataFor(const Design& computed, const nec::Model& necModel,
                     const std::vector<nec::FrequencyResult>& results,
                     const std::vector<nec::Performance>& regular, const SweepRefinement& refined,
                     double referenceOhm, const std::vector<MeasuredPoint>& measured) {
    const bool overGround = !necModel.ground.isFree();
    PlotData data;
    data.title = designTitle(computed) + ", " + std::to_string(computed.result.elementCount) +
                 tr(" elements: NEC-2 (nec2c)");
    data.performances = refined.performances;
    data.sweepOfPoint = refined.sweepOfPoint;
    data.estimateDbd = computed.result.gainDbd;
    data.referenceOhm = referenceOhm;
    // The index counts the regular points, and `results` must run parallel to them. The refined
    // points are a separate series, so the pattern is not looked up there.
    const std::size_t centre = centreIndex(computed, regular);
    data.patternMHz = regular.at(centre).frequencyMHz;
    data.overGround = overGround;
    if (overGround) {
        data.elevationCut = results.at(centre).pattern;
        // The take-off angle is measured up from the horizon, the cut's angle down from the
        // zenith: a take-off of 25 degrees is cut at 65.
        data.pattern = nec::azimuthCut(results.at(centre).sphere, 90 - regular[centre].takeoffDeg);
        data.groundText = nec::groundWords(necModel.ground, false) + tr(", boom ") +
                          nec::numberText(necModel.heightM) + tr(" m high");
    } else {
        data.pattern = results.at(centre).pattern;
    }
    data.measured = measured;
    return data;
}

SheetContent sheetContentOf(const DesignDocument& document, const Design& computed,
                            const nec::Model& necModel, Paper paper, double powerW,
                            const std::vector<std::string>& command) {
    // The initialisers follow SheetContent's field order; the empty optional and the empty string
    // are left for the caller to fill or leave.
    SheetContent content{computed,
                         sheetCutList(cutListOptions(computed, mountingOf(document), document.taper,
                                                     document.diameterMm, document.diametersMm),
                                      necModel),
                         necModel,
                         std::nullopt,
                         "",
                         paper,
                         powerW,
                         std::string("lpda ") + LPDA_VERSION + ", " + sheetDate() +
                             tr(", made by: ") + commandText(command)};
    // Read from the model passed in, not from one rebuilt from the document, so the spacing
    // belongs to the feeder that this model really has.
    content.cutList.boomLine = boomSpacingOf(necModel);  // as lpda table prints it
    return content;
}

SheetSimulation sheetSimulationOf(const Design& computed, const nec::Model& necModel,
                                  const nec::RunSettings& settings,
                                  const std::vector<double>& atMHz, double referenceOhm,
                                  double powerW) {
    const auto comments = designComments(computed);
    // The same comments and settings serve the regular run, the refinement and the extra patterns,
    // so their results can be shown together.
    const auto results = nec::simulate(necModel, comments, settings);
    const auto regular =
        performancesOf(results, referenceOhm, !necModel.ground.isFree(), necModel.heightM);
    const SweepRefinement refined =
        refineOrKeep(necModel, comments, settings, regular, referenceOhm);
    // The regular results go in beside the refined ones because they supply the centre pattern;
    // the empty list means no measured points.
    PlotData plot = plotDataFor(computed, necModel, results, regular, refined, referenceOhm, {});
    plot.morePatterns = patternsAt(necModel, comments, settings, atMHz, referenceOhm);
    // The summary is cut from the full text report, built on the refined points as the plot is. A
    // null outcome tells the report that there was no refinement outcome to describe.
    return SheetSimulation{
        plot, summaryOf(simulationText(computed, necModel, refined.performances, referenceOhm, {},
                                       refined.outcome ? &*refined.outcome : nullptr, powerW))};
}

}  // namespace lpda::cli
