/*
 * Searches antenna candidates for the best objective within the goal's limits, in two stages. A
 * grid over tau and sigma for each series goes to the evaluator as one batch; the best grid points
 * of each series then start NLopt runs that vary the free variables one candidate at a time. Both
 * stages go through the Ledger, which rounds candidates, evaluates each distinct one once and
 * appends it to the result. Positions in that list serve as references throughout, because entries
 * are only appended. violationOf and objectiveOf turn figures into two numbers, and better()
 * orders by them for the starts, the progress figure and the final ranking.
 */
#include "lpda/evaluation/search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <nlopt.hpp>
#include <numeric>

#include "console/translation.h"

namespace lpda::cli {

namespace {

// Serves as the violation of a design that could not be built and, negated, as its objective, so
// such a design loses on both counts against ordinary figures.
constexpr double unbuiltViolation = 1000;
// How much objective one unit of violation costs the local search, so that it walks back
// into the feasible region rather than trading a broken constraint for gain.
constexpr double penaltyPerViolation = 10;
constexpr double highestTau = 0.989;
constexpr double highestSigma = 0.19;

double roundTo(double value, double step) {
    return std::round(value / step) * step;
}

/// The shortest text that reads back as the same number.
std::string shortText(double value) {
    // Catches negative zero as well, which to_chars would write as "-0".
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// Writes bounds as low:high, for example "tau 0.8:0.95", to open the refusals below.
std::string boundsText(const char* name, const Bounds& bounds) {
    return std::string(name) + " " + shortText(bounds.low) + ":" + shortText(bounds.high);
}

/// `least`: the smallest lower bound allowed (above 0 when it is 0).
void checkBounds(const char* name, const Bounds& bounds, double highest, bool includeHighest,
                 double least = 0) {
    // Must come first: comparisons with NaN are false, so a NaN bound would pass the inversion
    // test and the upper limit.
    if (!std::isfinite(bounds.low) || !std::isfinite(bounds.high)) {
        throw SearchError(std::string(name) + tr(": the bounds must be numbers"));
    }
    if (bounds.low > bounds.high) {
        throw SearchError(boundsText(name, bounds) +
                          tr(" is inverted: the lower bound comes first"));
    }
    // A positive `least` is itself allowed, while with 0 the lower bound must lie strictly above
    // it. With a least of 0.1, a bound of 0.1 passes and 0.05 is refused.
    if (least > 0 ? !(bounds.low >= least) : !(bounds.low > 0)) {
        throw SearchError(boundsText(name, bounds) +
                          (least > 0 ? tr(": the lower bound must be at least ") + shortText(least)
                                     : tr(": the lower bound must be above 0")));
    }
    if (bounds.high > highest || (!includeHighest && bounds.high == highest)) {
        throw SearchError(boundsText(name, bounds) + tr(": the series allows at most ") +
                          shortText(highest));
    }
}

/// The cache and the evaluator: every distinct candidate evaluated once.
class Ledger {
  public:
    // Everything is held by reference, the callback included, so the goal, evaluator, result and
    // settings must outlive the ledger.
    Ledger(const Goal& goal, DesignEvaluator& evaluator, SearchResult& result,
           const std::function<void(const Evaluated&)>& each)
        : goal_(goal), evaluator_(evaluator), result_(result), each_(each) {}

    // Returns one position in result_.evaluated for each wanted candidate, in the order asked,
    // duplicates included. New candidates go to the evaluator in a single call, which lets it work
    // on them side by side. If that call throws, nothing of the batch has been recorded.
    std::vector<std::size_t> evaluate(const std::vector<Candidate>& wanted,
                                      const std::string& stage) {
        std::vector<std::size_t> indices;
        std::vector<Candidate> fresh;
        for (const auto& raw : wanted) {
            const Candidate candidate = rounded(raw);
            if (const auto found = cache_.find(candidate.key()); found != cache_.end()) {
                ++result_.cacheHits;
                indices.push_back(found->second);
                continue;
            }
            // A duplicate inside the same batch isn't in the cache yet, so the waiting list is
            // searched too. It counts as a cache hit, and only its first occurrence is evaluated.
            const auto pending = std::find(fresh.begin(), fresh.end(), candidate);
            if (pending != fresh.end()) {
                ++result_.cacheHits;
            } else {
                fresh.push_back(candidate);
            }
            // The largest size_t marks a place whose position isn't known until the batch is back;
            // the last loop fills it in.
            indices.push_back(std::numeric_limits<std::size_t>::max());
        }
        if (!fresh.empty()) {
            const std::vector<Figures> figures = evaluator_.evaluate(fresh);
            // Figures are matched to candidates by position alone, so a different count would pair
            // them wrongly.
            if (figures.size() != fresh.size()) {
                throw SearchError("the evaluator gave " + std::to_string(figures.size()) +
                                  " results for " + std::to_string(fresh.size()) + " designs");
            }
            result_.evaluations += static_cast<int>(fresh.size());
            for (std::size_t index = 0; index < fresh.size(); ++index) {
                Evaluated evaluated{fresh[index], figures[index],
                                    violationOf(figures[index], goal_),
                                    objectiveOf(figures[index], goal_), stage};
                // The size before the push is the position the new entry is about to take, so
                // these two lines must stay in this order.
                cache_.emplace(fresh[index].key(), result_.evaluated.size());
                result_.evaluated.push_back(std::move(evaluated));
                if (each_) {
                    each_(result_.evaluated.back());
                }
            }
        }
        for (std::size_t index = 0; index < wanted.size(); ++index) {
            if (indices[index] == std::numeric_limits<std::size_t>::max()) {
                // The candidate is rounded again because the cache knows only rounded keys. Each
                // one still marked was in `fresh`, so at() finds it.
                indices[index] = cache_.at(rounded(wanted[index]).key());
            }
        }
        return indices;
    }

    // The objective of the best design that keeps every limit, or NaN while there is none.
    // better() puts feasible designs first, so if the winner has a violation, all the others have
    // one too.
    double bestSoFar() const {
        const Evaluated* best = nullptr;
        for (const auto& evaluated : result_.evaluated) {
            if (!best || better(evaluated, *best)) {
                best = &evaluated;
            }
        }
        return best && best->violation == 0 ? best->objective
                                            : std::numeric_limits<double>::quiet_NaN();
    }

  private:
    const Goal& goal_;
    DesignEvaluator& evaluator_;
    SearchResult& result_;
    const std::function<void(const Evaluated&)>& each_;
    // From a rounded candidate's key to its position in result_.evaluated. Positions stay valid as
    // that vector grows, where pointers would not.
    std::map<decltype(Candidate{}.key()), std::size_t> cache_;
};

// Evenly spaced values with both ends included: 0.8 to 0.9 in 5 steps gives 0.8, 0.825, 0.85,
// 0.875 and 0.9. Fixed bounds give their one value, and fewer than 2 steps give the middle, which
// also avoids dividing by steps - 1 = 0.
std::vector<double> stepsOver(const Bounds& bounds, int steps) {
    if (bounds.fixed() || steps < 2) {
        return {bounds.fixed() ? bounds.low : bounds.middle()};
    }
    std::vector<double> values;
    for (int step = 0; step < steps; ++step) {
        values.push_back(bounds.low + (bounds.high - bounds.low) * step / (steps - 1));
    }
    return values;
}

/// The free variables of a candidate, each mapped to 0..1 over its bounds.
struct Coordinates {
    // The order of this list is the order of the optimiser's coordinates: x[i] belongs to free[i]
    // in both of() and at().
    std::vector<Bounds SearchSpace::*> free;

    explicit Coordinates(const SearchSpace& space) {
        for (auto member : {&SearchSpace::tau, &SearchSpace::sigma, &SearchSpace::feederOhm,
                            &SearchSpace::stubCm}) {
            // Fixed variables stay out, as their range of 0 would be a divisor in of().
            if (!(space.*member).fixed()) {
                free.push_back(member);
            }
        }
    }

    // Pairs a member of the space with the candidate's field of the same meaning. The last return
    // takes whatever isn't tested above, so a further variable needs its own branch here and a
    // place in the constructor's list.
    static double Candidate::*field(Bounds SearchSpace::*member) {
        if (member == &SearchSpace::tau) {
            return &Candidate::tau;
        }
        if (member == &SearchSpace::sigma) {
            return &Candidate::sigma;
        }
        if (member == &SearchSpace::feederOhm) {
            return &Candidate::feederOhm;
        }
        return &Candidate::stubCm;
    }

    std::vector<double> of(const Candidate& candidate, const SearchSpace& space) const {
        std::vector<double> x;
        for (auto member : free) {
            const Bounds& bounds = space.*member;
            // The clamp matters because rounding can carry a value slightly past its bound, and
            // NLopt refuses a starting point outside its limits.
            x.push_back(std::clamp(
                (candidate.*field(member) - bounds.low) / (bounds.high - bounds.low), 0.0, 1.0));
        }
        return x;
    }

    // The reverse of of(): with bounds 0.8 to 0.9, x = 0.25 becomes 0.825. The series and the
    // fixed variables come from `base` unchanged.
    Candidate at(const std::vector<double>& x, Candidate base, const SearchSpace& space) const {
        for (std::size_t index = 0; index < free.size(); ++index) {
            const Bounds& bounds = space.*free[index];
            const double value =
                bounds.low + std::clamp(x[index], 0.0, 1.0) * (bounds.high - bounds.low);
            base.*field(free[index]) = value;
        }
        return base;
    }
};

// What the objective callback needs, handed through NLopt as a bare pointer; it must stay alive
// until optimize() returns.
struct PolishContext {
    Ledger* ledger;
    const SearchSpace* space;
    const Coordinates* coordinates;
    Candidate base;
    SearchResult* result;
    const SearchSettings* settings;
    int planned;
    std::exception_ptr error;  // NLopt would turn it into a bare "failure"
};

double polishObjective(unsigned n, const double* x, double* gradient, void* data) {
    (void)gradient;  // derivative-free
    auto& context = *static_cast<PolishContext*>(data);
    try {
        const Candidate candidate =
            context.coordinates->at(std::vector<double>(x, x + n), context.base, *context.space);
        // A point that rounds to a known candidate is answered from the cache without a nec2c run,
        // yet NLopt still counts it against its budget.
        const std::size_t index = context.ledger->evaluate({candidate}, "polish").front();
        const Evaluated& evaluated = context.result->evaluated[index];
        if (context.settings->progress) {
            context.settings->progress(context.result->evaluations, context.planned,
                                       context.ledger->bestSoFar());
        }
        // NLopt minimises, hence the sign. A feasible gain of 7.2 gives -7.2; a gain of 8 with a
        // violation of 0.3 gives -(8 - 3) = -5, which is worse.
        return -(evaluated.objective - penaltyPerViolation * evaluated.violation);
    } catch (...) {
        // The exception is kept for search() to rethrow, and forced_stop ends this optimiser run.
        context.error = std::current_exception();
        throw nlopt::forced_stop();
    }
}

}  // namespace

// Adds up how far each limit is missed, 0 meaning all are kept. The terms are scaled to be
// comparable: one unit is 1 of SWR, 10 dB of F/B, a boom twice its limit, one element too many or
// 10 points of load loss. SWR 2.3 against 2, F/B 14 dB against 15 and a 330 cm boom against 300
// give 0.3 + 0.1 + 0.1 = 0.5.
double violationOf(const Figures& figures, const Goal& goal) {
    if (!figures.built) {
        return unbuiltViolation;
    }
    double violation = 0;
    violation += std::max(0.0, figures.maxSwr - goal.maxSwr);
    violation += std::max(0.0, goal.minFrontToBackDb - figures.minFrontToBackDb) / 10;
    if (goal.maxBoomCm) {
        violation += std::max(0.0, figures.boomCm - *goal.maxBoomCm) / *goal.maxBoomCm;
    }
    if (goal.maxElements) {
        violation += std::max(0, figures.elements - *goal.maxElements);
    }
    if (goal.maxLoadLossPercent) {
        violation += std::max(0.0, figures.worstLoadLossPercent - *goal.maxLoadLossPercent) / 10;
    }
    if (goal.maxTakeoffDeg && std::isfinite(figures.highestTakeoffDeg)) {
        // Ten degrees of take-off count as ten dB of F/B.
        violation += std::max(0.0, figures.highestTakeoffDeg - *goal.maxTakeoffDeg) / 10;
    }
    // An infinite SWR makes the sum infinite; it then counts like an unbuilt design, and the
    // ordering keeps finite numbers.
    return std::isfinite(violation) ? violation : unbuiltViolation;
}

double objectiveOf(const Figures& figures, const Goal& goal) {
    if (!figures.built) {
        return -unbuiltViolation;
    }
    // Larger is better for both kinds. For a flat goal the spread is negated: gains between 7.2
    // and 8 dBi give -0.8.
    const double value = goal.kind == GoalKind::flat ? -(figures.bestGainDbi - figures.worstGainDbi)
                                                     : figures.worstGainDbi;
    return std::isfinite(value) ? value : -unbuiltViolation;
}

// Feasible designs come before infeasible ones, infeasible ones go by the smaller violation, and
// ties and feasible pairs by the larger objective. Equal entries give false both ways, as the
// sorts require.
bool better(const Evaluated& a, const Evaluated& b) {
    const bool aFeasible = a.violation == 0;
    const bool bFeasible = b.violation == 0;
    if (aFeasible != bFeasible) {
        return aFeasible;
    }
    if (!aFeasible && a.violation != b.violation) {
        return a.violation < b.violation;
    }
    return a.objective > b.objective;
}

void checkSpace(const SearchSpace& space) {
    if (space.series.empty()) {
        throw SearchError(tr("no series to search"));
    }
    checkBounds("tau", space.tau, highestTau, true);
    checkBounds("sigma", space.sigma, highestSigma, true);
    // The feeder in the range of every impedance lpda takes; the stub no shorter than the
    // step it is rounded to.
    checkBounds(N_("feeder"), space.feederOhm, 10000, true, 1);
    // The stub has no practical upper limit; infinity is already refused by the test for finite
    // bounds.
    checkBounds(N_("stub"), space.stubCm, std::numeric_limits<double>::max(), true, 0.1);
    for (const Series series : space.series) {
        // Carrel's geometry needs tau below 1, which the .989 above already keeps.
        if (series == Series::carrel && space.tau.high >= 1) {
            throw SearchError(tr("tau: the carrel series needs it below 1"));
        }
    }
}

// search() itself runs only checkSpace, so the goal has to pass here beforehand; violationOf
// divides by the boom limit and relies on it being above 0.
void checkGoal(const Goal& goal) {
    const auto finite = [](const char* option, double value) {
        if (!std::isfinite(value)) {
            throw SearchError(std::string(option) + " " + shortText(value) +
                              tr(": a limit must be a finite number"));
        }
    };
    finite("--max-swr", goal.maxSwr);
    // An SWR can't be below 1, so a lower limit could never be met.
    if (!(goal.maxSwr >= 1)) {
        throw SearchError(tr("--max-swr must be at least 1"));
    }
    finite("--min-fb", goal.minFrontToBackDb);
    if (goal.maxBoomCm) {
        finite("--max-boom", *goal.maxBoomCm);
        if (!(*goal.maxBoomCm > 0)) {
            throw SearchError(tr("--max-boom must be above 0"));
        }
    }
    if (goal.maxElements && *goal.maxElements < 1) {
        throw SearchError(tr("--max-elements must be at least 1"));
    }
}

// Gives nearby points one identity, so that the cache can find them: tau 0.87654 and 0.87652 both
// become 0.8765. The same whole number of steps times the same step gives the same double, so
// rounded values can be compared exactly.
Candidate rounded(Candidate candidate) {
    candidate.tau = roundTo(candidate.tau, 1e-4);
    candidate.sigma = roundTo(candidate.sigma, 1e-4);
    candidate.feederOhm = roundTo(candidate.feederOhm, 0.1);
    candidate.stubCm = roundTo(candidate.stubCm, 0.1);
    return candidate;
}

SearchResult search(const SearchSpace& space, const Goal& goal, DesignEvaluator& evaluator,
                    const SearchSettings& settings) {
    checkSpace(space);
    SearchResult result;
    Ledger ledger(goal, evaluator, result, settings.evaluated);
    const Coordinates coordinates(space);

    // The global stage: one batch of every series' grid, evaluated side by side.
    std::vector<Candidate> grid;
    for (const Series series : space.series) {
        for (const double tau : stepsOver(space.tau, settings.gridSteps)) {
            for (const double sigma : stepsOver(space.sigma, settings.gridSteps)) {
                Candidate candidate{series, tau, sigma, space.feederOhm.middle(),
                                    space.stubCm.middle()};
                if (settings.startingFeederOhm && !space.feederOhm.fixed()) {
                    const double start = settings.startingFeederOhm(candidate);
                    // Without a finite starting impedance the candidate keeps the middle of the
                    // feeder's bounds.
                    if (std::isfinite(start)) {
                        candidate.feederOhm =
                            std::clamp(start, space.feederOhm.low, space.feederOhm.high);
                    }
                }
                grid.push_back(candidate);
            }
        }
    }
    // With every variable fixed there is nothing to optimise, so no local runs start and NLopt
    // never sees a problem of dimension 0.
    const int starts = coordinates.free.empty() ? 0 : std::max(0, settings.polishStarts);
    // An estimate for the progress display: 2 series on a 5 by 5 grid with 3 starts and a budget
    // of 40 give 50 + 3 * 2 * 40 = 290. Cache hits and early convergence leave the real count
    // below it.
    const int planned = static_cast<int>(grid.size()) +
                        starts * static_cast<int>(space.series.size()) * settings.polishBudget;
    const std::vector<std::size_t> gridIndices = ledger.evaluate(grid, "grid");
    if (settings.progress) {
        settings.progress(result.evaluations, planned, ledger.bestSoFar());
    }

    // The local polish from the best grid points of each series.
    nlopt::srand(settings.seed);
    for (const Series series : space.series) {
        std::vector<std::size_t> own;
        for (const std::size_t index : gridIndices) {
            // Grid points that round to the same candidate share a position, so repeats are
            // dropped; otherwise two starts could run from one point.
            if (result.evaluated[index].candidate.series == series &&
                std::find(own.begin(), own.end(), index) == own.end()) {
                own.push_back(index);
            }
        }
        std::stable_sort(own.begin(), own.end(), [&result](std::size_t a, std::size_t b) {
            return better(result.evaluated[a], result.evaluated[b]);
        });
        for (int start = 0; start < starts && start < static_cast<int>(own.size()); ++start) {
            // A copy, because polishing appends to result.evaluated, and a reference into it could
            // be left dangling when the vector grows.
            const Candidate base = result.evaluated[own[start]].candidate;
            // Applies to later starts only: the best point of a series is polished even when it
            // could not be built.
            if (result.evaluated[own[start]].figures.built == false && start > 0) {
                break;  // nothing to polish from
            }
            PolishContext context{&ledger, &space,    &coordinates, base,
                                  &result, &settings, planned,      {}};
            const unsigned n = static_cast<unsigned>(coordinates.free.size());
            // Subplex, Nelder-Mead on subspaces: it copes with the steps that a change of
            // the element count puts into the objective.
            nlopt::opt optimiser(nlopt::LN_SBPLX, n);
            optimiser.set_lower_bounds(std::vector<double>(n, 0.0));
            optimiser.set_upper_bounds(std::vector<double>(n, 1.0));
            optimiser.set_min_objective(polishObjective, &context);
            optimiser.set_maxeval(settings.polishBudget);
            // Measured in the 0 to 1 coordinates: for tau between 0.8 and 0.9 it amounts to
            // 0.0001, the step tau is rounded to.
            optimiser.set_xtol_abs(1e-3);
            // A little less than the grid's spacing: 5 steps lie 0.25 apart and the first move is
            // 0.2. The max holds the move to half the range when the grid has a single step.
            optimiser.set_initial_step(1.0 / std::max(2, settings.gridSteps));
            std::vector<double> x = coordinates.of(base, space);
            double value = 0;
            try {
                // The returned x and value aren't used, since every point tried is already in the
                // ledger.
                optimiser.optimize(x, value);
            } catch (const nlopt::roundoff_limited&) {
                // what it found so far is in the ledger
            } catch (const nlopt::forced_stop&) {
                // Brings back the evaluator's or callback's own exception, so the caller sees the
                // real cause instead of NLopt's stop.
                if (context.error) {
                    std::rethrow_exception(context.error);
                }
                throw;
            }
        }
    }

    result.ranking.resize(result.evaluated.size());
    std::iota(result.ranking.begin(), result.ranking.end(), std::size_t{0});
    // Sorts positions and leaves result.evaluated in evaluation order; among equals the one
    // evaluated first stays ahead.
    std::stable_sort(result.ranking.begin(), result.ranking.end(),
                     [&result](std::size_t a, std::size_t b) {
                         return better(result.evaluated[a], result.evaluated[b]);
                     });
    return result;
}

// Names the limits a design breaks or nearly touches; those kept with room to spare give no line.
// An unbuilt design gives only its reason, as its figures mean nothing.
std::vector<std::string> bindingConstraints(const Figures& figures, const Goal& goal) {
    std::vector<std::string> lines;
    if (!figures.built) {
        lines.push_back(tr("no design: ") + figures.whyNot);
        return lines;
    }
    const auto state = [](double value, double limit, bool upper) {
        const bool broken = upper ? value > limit : value < limit;
        // Close means within 5 % of the limit. For a largest SWR of 2, 1.95 binds, 2.01 is broken
        // and 1.8 is not mentioned. Broken is tested first, so a value just past the limit isn't
        // reported as binding.
        const bool close = std::fabs(value - limit) <= 0.05 * std::fabs(limit);
        return broken ? tr("broken") : close ? tr("binds") : std::string();
    };
    const auto add = [&lines](const std::string& what, const std::string& how) {
        if (!how.empty()) {
            lines.push_back(what + " " + how);
        }
    };
    add(tr("SWR"), state(figures.maxSwr, goal.maxSwr, true));
    add(tr("F/B"), state(figures.minFrontToBackDb, goal.minFrontToBackDb, false));
    if (goal.maxBoomCm) {
        add(tr("boom"), state(figures.boomCm, *goal.maxBoomCm, true));
    }
    if (goal.maxElements) {
        // Elements are whole numbers, so only an exact match binds; a 5 % margin would have no use
        // for small counts.
        add(tr("elements"), figures.elements > *goal.maxElements    ? tr("broken")
                            : figures.elements == *goal.maxElements ? tr("binds")
                                                                    : "");
    }
    if (goal.maxLoadLossPercent) {
        add(tr("load loss"), state(figures.worstLoadLossPercent, *goal.maxLoadLossPercent, true));
    }
    // The same condition as in violationOf, so a take-off angle that isn't finite is neither
    // penalised nor reported.
    if (goal.maxTakeoffDeg && std::isfinite(figures.highestTakeoffDeg)) {
        add(tr("take-off"), state(figures.highestTakeoffDeg, *goal.maxTakeoffDeg, true));
    }
    return lines;
}

}  // namespace lpda::cli
