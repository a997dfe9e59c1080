#include "lpda/command/serve_design.h"

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/builder_options.h"

namespace lpda::cli {

std::string tableAnswer(const std::string& text) {
    const DesignDocument document = readDesignDocument(text);
    const Design design = designFor(designInputOf(document));
    return tableJson(
        design, cutListOptions(design, mountingOf(document), document.taper, document.diameterMm));
}

std::string designFileAnswer(const std::string& text) {
    DesignDocument document = readDesignDocument(text);
    takeDesign(document, designFor(designInputOf(document)));
    return designDocumentText(document);
}

}  // namespace lpda::cli
