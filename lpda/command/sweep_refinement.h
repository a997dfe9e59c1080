// The sweep of `lpda simulate` as the command line and the designer page run it: the regular
// points, then (unless --points asked for a plain grid) the fine sweep's added ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lpda/evaluation/fine_sweep.h"
#include "nec/nec_model.h"
#include "nec/nec_output.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

/// The figures of every point, the fine sweep's added ones among them, and the band of each.
struct SweepRefinement {
    std::vector<nec::Performance> performances;
    std::vector<int> sweepOfPoint;
    std::optional<FineSweepOutcome> outcome;  // none for the plain grid of --points
};

/// The fine sweep after the regular points, unless --points asked for a plain grid.
SweepRefinement refineOrKeep(const nec::Model& model, const std::vector<std::string>& comments,
                             const nec::RunSettings& settings,
                             const std::vector<nec::Performance>& regular, double referenceOhm);

}  // namespace lpda::cli
