// The search of `lpda optimise`: a coarse grid over tau x sigma for each series, then a local
// polish of every free variable with NLopt, over designs judged by a DesignEvaluator. It knows
// nothing of NEC: the evaluator behind the seam turns candidates into figures.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "lpda/antenna/series.h"

namespace lpda::cli {

/// One design the search may try: the series and its variables.
struct Candidate {
    Series series = Series::classic;
    double tau = 0;
    double sigma = 0;
    double feederOhm = 0;
    double stubCm = 0;

    auto key() const { return std::tuple(series, tau, sigma, feederOhm, stubCm); }
    bool operator==(const Candidate& other) const { return key() == other.key(); }
};

/// What an evaluation found over the band's frequencies.
struct Figures {
    bool built = false;  // the design and its model exist
    std::string whyNot;  // when not built
    int elements = 0;
    double boomCm = 0;
    double worstGainDbi = 0;  // forward gain, lowest over the band
    double bestGainDbi = 0;
    double maxSwr = 0;
    double minFrontToBackDb = 0;
    double worstLoadLossPercent = 0;  // the loads' largest share of the input power
    double highestTakeoffDeg = NAN;   // over ground, the take-off angle's highest over the band
};

/// The seam: figures for several candidates at once (the real one runs them side by side).
class DesignEvaluator {
  public:
    virtual ~DesignEvaluator() = default;
    virtual std::vector<Figures> evaluate(const std::vector<Candidate>& candidates) = 0;
};

struct Bounds {
    double low = 0;
    double high = 0;
    bool fixed() const { return low == high; }
    double middle() const { return (low + high) / 2; }
};

struct SearchSpace {
    std::vector<Series> series{Series::classic, Series::carrel};
    Bounds tau{0.80, 0.97};
    Bounds sigma{0.05, 0.19};
    Bounds feederOhm{50, 250};
    Bounds stubCm{1, 1};  // set from the band by the caller
};

enum class GoalKind { highestWorstGain, flat };

struct Goal {
    GoalKind kind = GoalKind::highestWorstGain;
    double maxSwr = 2.0;
    double minFrontToBackDb = 15;
    std::optional<double> maxBoomCm;
    std::optional<int> maxElements;
    std::optional<double> maxLoadLossPercent;  // of the input power, at any frequency
    std::optional<double> maxTakeoffDeg;       // over ground
};

struct Evaluated;

struct SearchSettings {
    int gridSteps = 5;      // per axis of the global stage
    int polishStarts = 2;   // the best grid points of each series polished
    int polishBudget = 40;  // NLopt evaluations per start
    unsigned seed = 1;
    /// The feeder impedance a grid design starts from (clamped to its bounds); none: the
    /// middle of the bounds.
    std::function<double(const Candidate&)> startingFeederOhm;
    /// Called after every batch: evaluations so far, the planned total, the best so far.
    std::function<void(int done, int planned, double best)> progress;
    /// Called with each distinct design as it is evaluated, in the order of `evaluated`.
    std::function<void(const Evaluated&)> evaluated;
};

/// What one candidate came to.
struct Evaluated {
    Candidate candidate;
    Figures figures;
    double violation = 0;  // 0 when every constraint holds
    double objective = 0;  // larger is better: the worst gain, or minus the gain's spread
    std::string stage;     // "grid" or "polish"
};

/// How far the figures break the goal's constraints (0 when they hold), each constraint
/// counted in its own natural unit (SWR above its limit, 10 dB of F/B, the boom's limit, an
/// element, 10 % of the input power burnt in the loads), and a design that could not be built far
/// beyond any.
double violationOf(const Figures& figures, const Goal& goal);
double objectiveOf(const Figures& figures, const Goal& goal);

/// Which of two is better: any feasible over any infeasible; among feasible the larger
/// objective, among infeasible the smaller violation.
bool better(const Evaluated& a, const Evaluated& b);

struct SearchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws SearchError for bounds that are inverted, not finite, or outside what the series
/// allows (tau above 0 and at most .989, sigma above 0 and at most .19, the feeder from 1 to
/// 10 000 ohm, the stub from 0.1 cm, the step it is rounded to).
void checkSpace(const SearchSpace& space);

/// The one check of the goal's limits: each a finite number (NaN meets no limit and infinity
/// is none), the SWR at least 1, the boom above 0, the elements at least 1. Throws SearchError.
void checkGoal(const Goal& goal);

/// The candidate's variables as the search hands them on: tau and sigma to 1e-4, the feeder
/// to 0.1 ohm, the stub to 0.1 cm, so that a reported design is exactly the one evaluated.
Candidate rounded(Candidate candidate);

struct SearchResult {
    std::vector<Evaluated> evaluated;  // every distinct candidate, in the order tried
    std::vector<std::size_t> ranking;  // indices into evaluated, best first
    int evaluations = 0;               // handed to the evaluator
    int cacheHits = 0;                 // asked for again and answered from the cache
    const Evaluated& best() const { return evaluated.at(ranking.at(0)); }
};

/// Runs the search. Deterministic: the same space, goal, settings and evaluator give the same
/// result.
SearchResult search(const SearchSpace& space, const Goal& goal, DesignEvaluator& evaluator,
                    const SearchSettings& settings);

/// The constraints that bind (within 5 % of their limit) or break, in words.
std::vector<std::string> bindingConstraints(const Figures& figures, const Goal& goal);

}  // namespace lpda::cli
