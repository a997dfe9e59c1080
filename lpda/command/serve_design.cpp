#include "lpda/command/serve_design.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "console/translation.h"
#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/design_run.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_model.h"
#include "nec/run_estimate.h"

namespace lpda::cli {

DocumentInForce documentInForce(const std::string& text) {
    DocumentInForce result{readDesignDocument(text), {}};
    // The page keeps its document as design.lpda: its outputs name it so, as lpda names a
    // design file.
    DesignInput input = designInputOf(result.document);
    input.documentName = "design.lpda";
    input.spacingFromDocument = true;
    result.design = designFor(input);
    takeDesign(result.document, result.design);
    if (const std::string problem = bandProblem(result.document); !problem.empty()) {
        throw DesignError(problem);
    }
    // The model's choices (the feeder, the line behind the longest element, the ground's height)
    // checked as lpda simulate and lpda nec check them, so that the page says a refusal beside
    // its field at once, not only when nec2c is asked.
    static_cast<void>(modelOf(result.document, result.design));
    return result;
}

std::string tableAnswer(const std::string& text) {
    const DocumentInForce subject = documentInForce(text);
    return tableJson(subject.design, tableOptionsOf(subject.document, subject.design));
}

std::string tableCsvAnswer(const std::string& text) {
    const DocumentInForce subject = documentInForce(text);
    return tableCsv(subject.design, tableOptionsOf(subject.document, subject.design));
}

std::string necDeckAnswer(const std::string& text) {
    const DocumentInForce subject = documentInForce(text);
    const nec::Model model = modelForFeed(subject.document, subject.design);
    return nec::deckText(model, designComments(subject.design), model.sweeps);
}

std::string designFileAnswer(const std::string& text) {
    return designDocumentText(documentInForce(text).document);
}

std::optional<nec::RunSettings> pageRunSettings(const nec::Model& model,
                                                const std::function<void(int, int)>& progress) {
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        return std::nullopt;
    }
    nec::RunSettings settings;
    settings.nec2c = *nec2c;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    settings.parallelRuns = cores;
    settings.silenceLimit =
        nec::silenceLimitFor(model.segmentCount(), settings.parallelRuns, cores);
    settings.progress = progress;
    return settings;
}

nec::RunSettings pageRunSettingsOrRefuse(const nec::Model& model,
                                         const std::function<void(int, int)>& progress) {
    auto settings = pageRunSettings(model, progress);
    if (!settings) {
        throw std::runtime_error(
            tr("nec2c not found on PATH; lpda simulate needs it: install the Debian package nec2c "
               "(apt install nec2c)"));
    }
    return *settings;
}

}  // namespace lpda::cli
