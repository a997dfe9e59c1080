// The fine sweep: after the regular points, frequencies added between neighbours where SWR, gain
// or F/B change sharply, halving the gap until the change is smooth or the gap is the smallest
// allowed. It sees the simulation only through an evaluator, so it can be tried on a fake one.
#pragma once

#include <functional>
#include <vector>

#include "nec/nec_output.h"

namespace lpda::cli {

/// The figures of the given frequencies, in their order.
using Evaluator =
    std::function<std::vector<nec::Performance>(const std::vector<double>& frequenciesMHz)>;

struct FineSweepSettings {
    double smallestGapShare = 0.0005;  // of a band's centre: no gap is halved below it
    double reflectionStep = 0.1;       // a change of |reflection coefficient| that is sharp
    double gainStepDb = 1;             // ... of the forward gain
    double frontToBackStepDb = 6;      // ... of F/B, both capped at frontToBackCapDb
    double frontToBackCapDb = 20;      // above this every F/B is good enough
    int mostAdded = 4000;              // the sweep stops adding beyond this
};

struct FineSweepOutcome {
    int added = 0;
    int rounds = 0;
    double smallestGapMHz = 0;  // the smallest gap allowed in the first band
    double finestGapMHz = 0;    // the smallest gap reached (0 when nothing was added)
    bool limitReached = false;  // stopped at mostAdded
};

/// The reflection coefficient's magnitude of an SWR (1 for an infinite one).
double reflectionOf(double swr);

/// Refines every band (each sorted by frequency) in place: each round asks the evaluator for the
/// middle of every gap that changes sharply, or that holds a point off the line through its
/// neighbours, and adds those points (marked `added`). Bands are never bridged.
FineSweepOutcome refineSweep(std::vector<std::vector<nec::Performance>>& bands,
                             const Evaluator& evaluate, const FineSweepSettings& settings);

}  // namespace lpda::cli
