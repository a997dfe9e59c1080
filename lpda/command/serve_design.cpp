#include "lpda/command/serve_design.h"

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/builder_options.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_model.h"

namespace lpda::cli {

std::string tableAnswer(const std::string& text) {
    const DesignDocument document = readDesignDocument(text);
    const Design design = designFor(designInputOf(document));
    return tableJson(
        design, cutListOptions(design, mountingOf(document), document.taper, document.diameterMm));
}

std::string tableCsvAnswer(const std::string& text) {
    const DesignDocument document = readDesignDocument(text);
    const Design design = designFor(designInputOf(document));
    return tableCsv(
        design, cutListOptions(design, mountingOf(document), document.taper, document.diameterMm));
}

std::string necDeckAnswer(const std::string& text) {
    const DesignDocument document = readDesignDocument(text);
    const Design design = designFor(designInputOf(document));
    const nec::Model model =
        nec::buildModel(design.parameters, design.result, modelOptionsOf(document));
    return nec::deckText(model, designComments(design), model.sweeps);
}

std::string designFileAnswer(const std::string& text) {
    DesignDocument document = readDesignDocument(text);
    takeDesign(document, designFor(designInputOf(document)));
    return designDocumentText(document);
}

}  // namespace lpda::cli
