/*
 * Splits the flat list of simulated points into one list per sweep, lets refineSweep add points to
 * them when the model's points are the default, and joins them into one list again. Each point's
 * band index is kept beside it, so both output vectors have the same length and order.
 */
#include "lpda/command/sweep_refinement.h"

#include <algorithm>

#include "lpda/evaluation/simulation.h"

namespace lpda::cli {

/// The fine sweep after the regular points, unless --points asked for a plain grid.
SweepRefinement refineOrKeep(const nec::Model& model, const std::vector<std::string>& comments,
                             const nec::RunSettings& settings,
                             const std::vector<nec::Performance>& regular, double referenceOhm) {
    std::vector<std::vector<nec::Performance>> bands;
    std::size_t next = 0;
    for (const auto& sweep : model.sweeps) {
        // Fewer results than the sweeps ask for shorten the last bands: 7 results for two sweeps
        // of 5 points give 5 and 2.
        const auto end = std::min(regular.size(), next + static_cast<std::size_t>(sweep.points));
        bands.emplace_back(regular.begin() + static_cast<std::ptrdiff_t>(next),
                           regular.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
    SweepRefinement refinement;
    if (model.pointsAreDefault) {
        const bool overGround = !model.ground.isFree();
        const Evaluator evaluate = [&](const std::vector<double>& frequenciesMHz) {
            nec::Model points = model;
            points.sweeps.clear();
            for (const double mhz : frequenciesMHz) {
                // The wanted frequencies need not be evenly spaced, so each becomes a sweep of one
                // point, in the order refineSweep expects back.
                points.sweeps.push_back({mhz, 0, 1});
            }
            return performancesOf(nec::simulate(points, comments, settings), referenceOhm,
                                  overGround, model.heightM);
        };
        // Adds the new points to bands in place, which is why the joining below comes after it.
        refinement.outcome = refineSweep(bands, evaluate, FineSweepSettings{});
    }
    for (std::size_t band = 0; band < bands.size(); ++band) {
        refinement.performances.insert(refinement.performances.end(), bands[band].begin(),
                                       bands[band].end());
        refinement.sweepOfPoint.insert(refinement.sweepOfPoint.end(), bands[band].size(),
                                       static_cast<int>(band));
    }
    return refinement;
}

}  // namespace lpda::cli
