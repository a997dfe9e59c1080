/*
 * Chooses a feeder impedance by simulating candidates and comparing their worst SWR against the
 * wanted feed. withFeederFound supplies the simulation as a callback from a feeder to its figures,
 * and matchFeeder decides which feeders to try. The value from the relation is tried first; if its
 * figures are not good enough, a golden-section search follows. All trials share one cache, from
 * which the final choice is made.
 */
#include "lpda/evaluation/feeder_match.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "console/translation.h"
#include "lpda/evaluation/simulation.h"

namespace lpda::cli {

nec::FeederFound matchFeeder(double feedOhm, double relationOhm, int frequencies,
                             const FeedAt& feedAt) {
    std::map<double, FeedFigures> seen;  // by the feeder to 0.1 ohm
    const auto at = [&](double feederOhm) {
        // Rounding makes near values share one simulation: 123.36 and 123.44 both become 123.4.
        // feedAt gets the rounded value, so the figures belong exactly to the feeder reported.
        const double key = std::round(feederOhm * 10) / 10;
        auto found = seen.find(key);
        if (found == seen.end()) {
            found = seen.emplace(key, feedAt(key)).first;
        }
        return *found;
    };
    const auto result = [&](const std::pair<const double, FeedFigures>& chosen, bool relation) {
        nec::FeederFound found;
        found.feederOhm = chosen.first;
        found.relationOhm = relationOhm;
        found.worstSwr = chosen.second.worstSwr;
        found.meanROhm = chosen.second.meanROhm;
        found.frequencies = frequencies;
        found.byRelation = relation;
        found.reached = chosen.second.worstSwr <= nec::feederSwrGoal;
        return found;
    };
    if (std::isfinite(relationOhm) && relationOhm > 0) {
        const auto relation = at(relationOhm);
        // For a feed of 75 ohm the mean resistance has to lie between 67.5 and 82.5.
        if (std::fabs(relation.second.meanROhm - feedOhm) <= 0.1 * feedOhm &&
            relation.second.worstSwr <= nec::feederSwrGoal) {
            return result(relation, true);
        }
    }
    // The worst SWR over the feeder has one valley: the feed's resistance grows with the
    // feeder, and so does its reactance (the shortest element stands across the feed).
    constexpr double ratio = 0.6180339887498949;
    double low = nec::fewestFeederOhm;
    double high = nec::mostFeederOhm;
    double left = high - ratio * (high - low);
    double right = low + ratio * (high - low);
    // Each pass keeps about 0.618 of the range, so one 100 ohm wide takes ten passes to get to 1
    // ohm or less.
    while (high - low > 1) {
        if (at(left).second.worstSwr <= at(right).second.worstSwr) {
            high = right;
            // The old left probe becomes the new right one and is found in the cache, so a pass
            // costs one new simulation at most.
            right = left;
            left = high - ratio * (high - low);
        } else {
            low = left;
            left = right;
            right = low + ratio * (high - low);
        }
    }
    // The best of every feeder tried, the bounds among them.
    at(nec::fewestFeederOhm);
    // The search probes only inside the range, so the ends are simulated separately.
    at(nec::mostFeederOhm);
    // The relation's feeder competes too if it was tried. The map is sorted, so of equal SWRs the
    // lowest feeder wins.
    const auto best = std::min_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        return a.second.worstSwr < b.second.worstSwr;
    });
    return result(*best, false);
}

nec::ModelOptions withFeederFound(const Design& design, nec::ModelOptions options,
                                  const nec::RunSettings& settings) {
    // A feeder given by the user is kept, and without a wanted feed there is nothing to match.
    if (options.feederOhm || !options.feedOhm) {
        return options;
    }
    const double feedOhm = *options.feedOhm;
    nec::ModelOptions check = options;
    check.pattern = nec::PatternReach::forwardAndBack;
    check.pointsPerBand = feederCheckPoints;
    check.feederFound.reset();
    // Built with no feeder set, so its feederOhm is the relation's value that matchFeeder tries
    // first.
    const nec::Model relation = nec::buildModel(design.parameters, design.result, check);
    const EnglishOnly english;  // the deck's comments
    const auto comments = designComments(design);
    nec::RunSettings run = settings;
    // The trial runs do not report to the caller's progress function.
    run.progress = nullptr;
    const FeedAt feedAt = [&](double feederOhm) {
        nec::ModelOptions one = check;
        one.feederOhm = feederOhm;
        const nec::Model model = nec::buildModel(design.parameters, design.result, one);
        FeedFigures figures;
        double sum = 0;
        const auto results = nec::simulate(model, comments, run);
        for (const auto& result : results) {
            figures.worstSwr =
                std::max(figures.worstSwr, nec::swrFor(result.rOhm, result.xOhm, feedOhm));
            sum += result.rOhm;
        }
        figures.meanROhm = results.empty() ? NAN : sum / static_cast<double>(results.size());
        return figures;
    };
    options.feederFound =
        matchFeeder(feedOhm, relation.feederOhm, relation.frequencyCount(), feedAt);
    return options;
}

}  // namespace lpda::cli
