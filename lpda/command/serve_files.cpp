/*
 * Turns a design document's text into the bytes of a file to save, all in memory.
 * simulationFileAnswer passes json on to simulationAnswer; for the other kinds it works out the
 * design, the model and the reference impedance once and hands them to the sheet or to the sweep.
 * The sheet can be made without nec2c, the sweep cannot. dataSetAnswer needs no simulation, just a
 * classic design. The route settles which kind is asked for before it hands the work to streamRun.
 */
#include "lpda/command/serve_files.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/translation.h"
#include "dataset/data_set_file_io.h"
#include "lpda/command/builder_options.h"
#include "lpda/command/design_run.h"
#include "lpda/command/serve_design.h"
#include "lpda/command/serve_simulate.h"
#include "lpda/command/serve_stream.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/touchstone.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {
namespace {

/// `lpda sheet design.lpda -o design.pdf`.
std::string sheetAnswer(const DocumentInForce& subject, const nec::Model& model,
                        double referenceOhm, const std::function<void(int, int)>& progress) {
    SheetContent content =
        sheetContentOf(subject.document, subject.design, model, Paper::a4, defaultPowerW,
                       {"lpda", "sheet", "design.lpda", "-o", "design.pdf"});
    // Without nec2c the settings are empty and the sheet is still made: one of simulation and
    // withoutSimulation is filled, never both.
    if (const auto settings = pageRunSettings(model, progress)) {
        content.simulation =
            sheetSimulationOf(subject.design, model, *settings, {}, referenceOhm, defaultPowerW);
    } else {
        content.withoutSimulation =
            tr("No page 2 (what the antenna will do): nec2c is not on PATH; install the Debian "
               "package nec2c (apt install nec2c) and make the sheet again.");
    }
    return sheetPdf(content);
}

/// `lpda simulate --csv` or the file of `--s1p`.
std::string sweepAnswer(const DocumentInForce& subject, const nec::Model& model,
                        double referenceOhm, SimulationFile file,
                        const std::function<void(int, int)>& progress) {
    // Stands before nec2c is looked for, so an exception from here costs no simulation.
    checkBoomFits(subject.design, mountingOf(subject.document));
    const auto settings = pageRunSettingsOrRefuse(model, progress);
    const auto comments = designComments(subject.design);
    const auto results = nec::simulate(model, comments, settings);
    const auto regular =
        performancesOf(results, referenceOhm, !model.ground.isFree(), model.heightM);
    // CSV and Touchstone are both written from refined.performances, so they rest on the same
    // sweep.
    const SweepRefinement refined = refineOrKeep(model, comments, settings, regular, referenceOhm);
    if (file == SimulationFile::csv) {
        return simulationCsv(refined.performances, {}, defaultPowerW);
    }
    // Has to be a named object: it then lives until the return expression is evaluated, so
    // designTitle and touchstoneText run under it. The CSV has already returned by here.
    const EnglishOnly english;  // a file for other programs
    return touchstoneText(simulatedReflections(refined.performances, referenceOhm),
                          {"lpda simulate: " + designTitle(subject.design),
                           "NEC-2 (nec2c): the reflection at the feed point against " +
                               nec::numberText(referenceOhm) + " ohm"});
}

}  // namespace

std::string simulationFileAnswer(const std::string& text, SimulationFile file,
                                 const std::function<void(int done, int total)>& progress) {
    // Goes first because simulationAnswer reads the document and checks the reference itself; it
    // gets no pattern frequencies and no measured file.
    if (file == SimulationFile::json) {
        return simulationAnswer(text, {}, std::nullopt, progress);
    }
    const DocumentInForce subject = documentInForce(text);
    const nec::Model model = modelForFeed(subject.document, subject.design);
    const double referenceOhm = subject.document.referenceOhm.value_or(model.targetFeedOhm);
    // Written as a negation so that NaN is refused along with zero and negative values. A
    // document's 0 is not replaced by targetFeedOhm, since value_or looks at presence alone.
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    if (file == SimulationFile::sheet) {
        return sheetAnswer(subject, model, referenceOhm, progress);
    }
    // Csv and s1p are what is left here. sweepAnswer takes whatever is not csv for Touchstone, so
    // a new kind needs its own branch above.
    return sweepAnswer(subject, model, referenceOhm, file, progress);
}

std::string dataSetAnswer(const std::string& text) {
    const DocumentInForce subject = documentInForce(text);
    if (subject.design.series != Series::classic) {
        throw DesignError(
            tr("a carrel design is no data set lpdacalc can compute; --series "
               "classic finds one it can"));
    }
    DesignParameters parameters = subject.design.parameters;
    // Whatever is not "j", an empty text included, is written as "n".
    parameters.dualBand = parameters.dualBand == "j" ? "j" : "n";
    // The spacing factor in force replaces the one asked for, in this copy alone.
    parameters.spacingFactor = parameters.effectiveSpacingFactor;
    return data_set_io::dataSetBytes(parameters);
}

void addSimulationFileRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                            const std::atomic<bool>& stopping) {
    // Both are held by reference, so they must outlive the server's handlers.
    server.Post("/api/simulation-file", [&simulations, &stopping](const httplib::Request& request,
                                                                  httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        const std::string kind = request.get_param_value("as");
        const std::optional<SimulationFile> file =
            kind == "sheet"  ? std::optional(SimulationFile::sheet)
            : kind == "csv"  ? std::optional(SimulationFile::csv)
            : kind == "json" ? std::optional(SimulationFile::json)
            : kind == "s1p"  ? std::optional(SimulationFile::s1p)
                             : std::nullopt;
        // A missing "as" reads as an empty text and ends here too, before a place among the
        // simulations is taken.
        if (!file) {
            response.status = 400;
            response.set_content(R"({"error": "as: sheet, csv, json or s1p"})", "application/json");
            return;
        }
        const bool english = request.get_header_value("X-LPDA-Language") == "en";
        // The run gets its own copy of the body and so does not depend on how long the request
        // lives.
        const std::string document = request.body;
        streamRun(response, simulations, stopping, english,
                  [document, file = *file](ProgressLines& lines) {
                      return simulationFileAnswer(document, file, lines.progress());
                  });
    });
}

}  // namespace lpda::cli
