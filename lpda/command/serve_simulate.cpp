/*
 * Simulates a document's design over its sweeps and gives the full report as JSON. Input is
 * settled first: the design, the model, the measured file and the reference impedance, so that a
 * refusal comes before nec2c starts. Then the regular sweep runs, its refinement builds on those
 * results, and the patterns follow with the same settings. The report gathers all of it, partly by
 * pointer, for simulationJson.
 */
#include "lpda/command/serve_simulate.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "console/translation.h"
#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/command/design_run.h"
#include "lpda/command/serve_design.h"
#include "lpda/command/sweep_refinement.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/simulation_json.h"
#include "lpda/evaluation/touchstone.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {

std::string simulationAnswer(const std::string& text, const std::vector<double>& atMHz,
                             const std::optional<MeasuredFile>& measuredFile,
                             const std::function<void(int done, int total)>& progress) {
    const DocumentInForce subject = documentInForce(text);
    const DesignDocument& document = subject.document;
    const Design& computed = subject.design;
    const nec::Model necModel = modelForFeed(document, computed);
    const double referenceOhm = document.referenceOhm.value_or(necModel.targetFeedOhm);
    std::optional<Reflections> reflections;
    // The reader sees text alone, so the name is put in front here, as in "ant.s1p: " and the
    // reader's message.
    if (measuredFile) {
        // As readTouchstoneFile says it, the file named as the user knows it.
        try {
            reflections = readTouchstone(measuredFile->text);
        } catch (const TouchstoneError& error) {
            throw std::runtime_error(measuredFile->name + ": " + error.what());
        }
    }
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    // As `lpda simulate` without --jobs and --time-limit runs them.
    const nec::RunSettings settings = pageRunSettingsOrRefuse(necModel, progress);
    const auto comments = designComments(computed);
    const auto results = nec::simulate(necModel, comments, settings);
    const bool overGround = !necModel.ground.isFree();
    const auto regular = performancesOf(results, referenceOhm, overGround, necModel.heightM);
    const SweepRefinement refined =
        refineOrKeep(necModel, comments, settings, regular, referenceOhm);
    // These frequencies are run apart from the sweep and do not enter refined.performances.
    const std::vector<PatternAt> patterns =
        patternsAt(necModel, comments, settings, atMHz, referenceOhm);
    std::vector<MeasuredPoint> measured;
    if (reflections) {
        // The points are computed against the same reference as the simulation, so the two can be
        // compared, and are then matched to the model's sweeps. Without a file, measured stays
        // empty.
        measured = measuredWithin(measuredPoints(*reflections, referenceOhm), necModel.sweeps);
    }
    SimulationReport report;
    // The report borrows the design, document and model; they are locals here, so it must not
    // outlive this call.
    report.design = &computed;
    report.document = &document;
    report.model = &necModel;
    report.performances = refined.performances;
    report.referenceOhm = referenceOhm;
    // Null when the refinement has no outcome; otherwise it points into refined.
    report.fineSweep = refined.outcome ? &*refined.outcome : nullptr;
    report.patterns = patterns;
    report.measured = measured;
    return simulationJson(report);
}

}  // namespace lpda::cli
