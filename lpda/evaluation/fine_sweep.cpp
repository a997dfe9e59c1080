#include "lpda/evaluation/fine_sweep.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lpda::cli {

namespace {

/// The three figures the sweep watches, with their sharp steps. Where the beam is not forward
/// the forward gain and F/B describe a side lobe and swing with it; there the match alone counts.
struct Figures {
    double reflection, gainDb, frontToBackDb;
};

Figures figuresOf(const nec::Performance& p, const FineSweepSettings& settings) {
    if (!p.beamForward) {
        return {reflectionOf(p.swr), NAN, NAN};
    }
    return {reflectionOf(p.swr), p.gainDbi, std::min(p.frontToBackDb, settings.frontToBackCapDb)};
}

/// Whether a differs from b by a sharp step in any figure (figures that are not numbers, as a
/// missing F/B, count as no change).
bool sharp(const Figures& a, const Figures& b, const FineSweepSettings& settings,
           double share = 1) {
    return std::fabs(a.reflection - b.reflection) > share * settings.reflectionStep ||
           std::fabs(a.gainDb - b.gainDb) > share * settings.gainStepDb ||
           std::fabs(a.frontToBackDb - b.frontToBackDb) > share * settings.frontToBackStepDb;
}

/// The figures on the straight line from a to b at the share t of the way.
Figures between(const Figures& a, const Figures& b, double t) {
    return {a.reflection + t * (b.reflection - a.reflection), a.gainDb + t * (b.gainDb - a.gainDb),
            a.frontToBackDb + t * (b.frontToBackDb - a.frontToBackDb)};
}

}  // namespace

double reflectionOf(double swr) {
    if (!(swr < INFINITY)) {
        return 1;
    }
    return (swr - 1) / (swr + 1);
}

FineSweepOutcome refineSweep(std::vector<std::vector<nec::Performance>>& bands,
                             const Evaluator& evaluate, const FineSweepSettings& settings) {
    FineSweepOutcome outcome;
    const auto smallestGapOf = [&settings](const std::vector<nec::Performance>& points) {
        return points.empty() ? 0.0
                              : settings.smallestGapShare *
                                    (points.front().frequencyMHz + points.back().frequencyMHz) / 2;
    };
    if (!bands.empty()) {
        outcome.smallestGapMHz = smallestGapOf(bands.front());
    }
    for (;;) {
        std::vector<double> wanted;
        std::vector<std::size_t> bandOfWanted;
        for (std::size_t band = 0; band < bands.size(); ++band) {
            const auto& points = bands[band];
            if (points.size() < 2) {
                continue;
            }
            const double smallestGapMHz = smallestGapOf(points);
            std::vector<Figures> figures;
            for (const auto& point : points) {
                figures.push_back(figuresOf(point, settings));
            }
            std::vector<bool> split(points.size() - 1, false);
            for (std::size_t gap = 0; gap + 1 < points.size(); ++gap) {
                split[gap] = sharp(figures[gap], figures[gap + 1], settings);
            }
            // A point off the line through its neighbours by half a sharp step: a peak or a dip
            // near it, perhaps between two points of the same height.
            for (std::size_t index = 1; index + 1 < points.size(); ++index) {
                const double t = (points[index].frequencyMHz - points[index - 1].frequencyMHz) /
                                 (points[index + 1].frequencyMHz - points[index - 1].frequencyMHz);
                if (sharp(figures[index], between(figures[index - 1], figures[index + 1], t),
                          settings, 0.5)) {
                    split[index - 1] = true;
                    split[index] = true;
                }
            }
            for (std::size_t gap = 0; gap + 1 < points.size(); ++gap) {
                const double low = points[gap].frequencyMHz;
                const double high = points[gap + 1].frequencyMHz;
                if (split[gap] && (high - low) / 2 >= smallestGapMHz * (1 - 1e-9)) {
                    wanted.push_back((low + high) / 2);
                    bandOfWanted.push_back(band);
                }
            }
        }
        if (wanted.empty()) {
            break;
        }
        if (outcome.added + static_cast<int>(wanted.size()) > settings.mostAdded) {
            outcome.limitReached = true;
            break;
        }
        const auto found = evaluate(wanted);
        if (found.size() != wanted.size()) {
            throw std::runtime_error("the fine sweep got " + std::to_string(found.size()) + " of " +
                                     std::to_string(wanted.size()) + " frequencies");
        }
        ++outcome.rounds;
        outcome.added += static_cast<int>(found.size());
        for (std::size_t index = 0; index < found.size(); ++index) {
            auto point = found[index];
            point.frequencyMHz = wanted[index];
            point.added = true;
            auto& points = bands[bandOfWanted[index]];
            const auto place = std::lower_bound(
                points.begin(), points.end(), point.frequencyMHz,
                [](const nec::Performance& p, double mhz) { return p.frequencyMHz < mhz; });
            points.insert(place, point);
        }
    }
    for (const auto& points : bands) {
        for (std::size_t index = 0; index + 1 < points.size(); ++index) {
            if (points[index].added || points[index + 1].added) {
                const double gap = points[index + 1].frequencyMHz - points[index].frequencyMHz;
                if (outcome.finestGapMHz == 0 || gap < outcome.finestGapMHz) {
                    outcome.finestGapMHz = gap;
                }
            }
        }
    }
    return outcome;
}

}  // namespace lpda::cli
