// The evaluator of `lpda optimise`: each candidate becomes a design of its series, its NEC-2
// model and a nec2c sweep; several candidates run side by side, each split as simulate splits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/search.h"
#include "nec/nec_model.h"
#include "nec/nec_output.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

struct EvaluationSetup {
    double lowerMHz = 0;
    double upperMHz = 0;
    std::vector<FrequencyBand> bands;  // where the figures count; none: lowerMHz to upperMHz
    nec::ModelOptions model;  // diameter and termination; feeder, stub and points per candidate
    bool lineGiven = false;   // the stub's length bounded by the user: the booms carry it
    double referenceOhm = 50;
    nec::RunSettings run;  // parallelRuns: the nec2c runs at once in all
    /// Called now and then while nec2c runs, from any of the runs' threads at once; what it
    /// throws ends the runs at once and comes out of the evaluation.
    std::function<void()> stillWanted;
};

/// One candidate worked out in full.
struct Worked {
    Design design;
    nec::Model model;
    std::vector<nec::FrequencyResult> results;
    std::vector<nec::Performance> performances;
    Figures figures;
};

/// The design of a candidate over the band (single band), through designFor.
Design designOf(const Candidate& candidate, double lowerMHz, double upperMHz);

/// The figures of a design and its sweep.
/// The figures of a design and its sweep; the boom counts the line behind the longest element
/// that the booms carry (`boomLineCm`).
Figures figuresOf(const Design& design, const std::vector<nec::Performance>& performances,
                  double boomLineCm = 0);

class NecEvaluator : public DesignEvaluator {
  public:
    NecEvaluator(EvaluationSetup setup, int searchPoints);

    std::vector<Figures> evaluate(const std::vector<Candidate>& candidates) override;

    /// The feeder of a 50 ohm (the reference's) feed by Carrel's relation; NaN without one.
    double startingFeederOhm(const Candidate& candidate) const;

    /// The candidate on a sweep of `points` frequencies, all nec2c runs for it alone.
    Worked work(const Candidate& candidate, int points) const;

  private:
    /// The search's own evaluations ask nec2c for forward and back alone: its figures need no
    /// more.
    Worked workWith(const Candidate& candidate, int points, int parallelRuns,
                    nec::PatternReach reach) const;
    /// The line under the booms behind the longest element, in cm.
    double lineOf(const nec::Model& model) const;
    /// The candidate's design and model for the search's sweep, or why it has none.
    Worked prepare(const Candidate& candidate, int points, nec::PatternReach reach) const;

    EvaluationSetup setup_;
    int searchPoints_;
    /// One private folder for each run at once, kept across batches, for systems where
    /// nec2c's files are files: a folder made and removed for every design cost more than
    /// the rest of lpda's work for it.
    std::vector<std::unique_ptr<nec::PrivateFolder>> folders_;
};

/// Into how many nec2c runs each design of a batch has its sweep of `points` frequencies cut,
/// so that `runs` runs at once finish the batch nearly together: no piece longer than a
/// quarter of a run's fair share of the batch, at most one per frequency, none for a design of
/// no cost (refused before nec2c). With one run nothing is cut: each cut costs a nec2c start.
std::vector<int> piecesOf(const std::vector<double>& costs, int points, int runs);

/// Frequencies at most 2 % of the centre apart, at least 11 (the search's sweep).
int searchPointsFor(double lowerMHz, double upperMHz);
/// Frequencies at most 0.2 % of the centre apart, at least 21 (the final check).
int finePointsFor(double lowerMHz, double upperMHz);

}  // namespace lpda::cli
