#include "lpda/command/design_run.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "console/translation.h"
#include "lpda/command/builder_options.h"
#include "lpda/evaluation/feeder_match.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

CutListOptions tableOptionsOf(const DesignDocument& document, const Design& computed) {
    CutListOptions options = cutListOptions(computed, mountingOf(document), document.taper,
                                            document.diameterMm, document.diametersMm);
    options.boomLineCm = boomLineCm(document, computed);
    if (document.boom && document.mount != Mount::throughBoom) {
        // The booms as the feeder line: their spacing for the model's default feeder.
        options.boomLine = boomSpacingOf(modelOf(document, computed));
    }
    return options;
}

nec::Model modelForFeed(const DesignDocument& document, const Design& computed) {
    nec::Model first = modelOf(document, computed);
    if (!first.feederIsDefault || first.feedIsDefault) {
        return first;
    }
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        std::cerr << "lpda: "
                  << tr("nec2c not found on PATH: the feeder for the given feed is Carrel's "
                        "relation's, not checked by simulation")
                  << '\n';
        return first;
    }
    nec::RunSettings settings;
    settings.nec2c = *nec2c;
    settings.parallelRuns = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    nec::Model found =
        nec::buildModel(computed.parameters, computed.result,
                        withFeederFound(computed, modelOptionsOf(document), settings));
    found.sweeps = first.sweeps;  // the document's bands
    return found;
}

}  // namespace lpda::cli
