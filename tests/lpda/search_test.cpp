// The search behind its seam: a fake evaluator with a known optimum and known constraints.
#include "lpda/evaluation/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace lpda::testing {
namespace {

using cli::Bounds;
using cli::Candidate;
using cli::Figures;
using cli::Series;

/// Gain peaks at tau .91, sigma .14, feeder 100 ohm; the carrel series gains `carrelBonusDb`.
/// SWR 1 + |feeder - 100| / 40; F/B 30 - 100 |sigma - .10|; boom sigma x 1000 cm; the load's
/// share 40 (.97 - tau) % of the input.
class FakeEvaluator : public cli::DesignEvaluator {
  public:
    double carrelBonusDb = 0;
    int failAfter = -1;  // throw once this many designs were evaluated
    std::vector<Candidate> seen;

    std::vector<Figures> evaluate(const std::vector<Candidate>& candidates) override {
        std::vector<Figures> result;
        for (const auto& c : candidates) {
            // Checked per design and before it is recorded, so the throw can come in the middle of
            // a batch: 0 fails on the very first design, 30 once thirty are in seen, and -1 never.
            if (failAfter >= 0 && static_cast<int>(seen.size()) >= failAfter) {
                throw std::runtime_error("nec2c was ended by signal 9");
            }
            seen.push_back(c);
            Figures f;
            f.built = true;
            // A single smooth peak of 10 dBi: 0.01 off in tau costs 0.02 dB, 0.01 off in sigma
            // 0.03 dB, 10 ohm off in the feeder 0.01 dB. The figures that goals set limits on each
            // depend on one variable, so where a limit moves the winner can be worked out by hand.
            f.worstGainDbi = 10 - 200 * std::pow(c.tau - 0.91, 2) -
                             300 * std::pow(c.sigma - 0.14, 2) -
                             std::pow((c.feederOhm - 100) / 100, 2) +
                             (c.series == Series::carrel ? carrelBonusDb : 0);
            // The spread between best and worst gain is 1 dB at tau .85 and 0.6 dB more at .91, so
            // the flat goal and the gain goal have different winners.
            f.bestGainDbi = f.worstGainDbi + 1 + 10 * std::fabs(c.tau - 0.85);  // flattest at .85
            f.maxSwr = 1 + std::fabs(c.feederOhm - 100) / 40;
            f.minFrontToBackDb = 30 - 100 * std::fabs(c.sigma - 0.10);
            f.boomCm = c.sigma * 1000;
            f.elements = 12;
            f.worstLoadLossPercent = 40 * (0.97 - c.tau);
            result.push_back(f);
        }
        return result;
    }
};

// One series and a stub fixed at 30 leave tau, sigma and feeder to search, at the space's default
// bounds. The fake ignores the stub, so varying it would only add designs with equal figures.
cli::SearchSpace classicSpace() {
    cli::SearchSpace space;
    space.series = {Series::classic};
    space.stubCm = {30, 30};
    return space;
}

cli::SearchSettings generous() {
    cli::SearchSettings settings;
    settings.polishBudget = 80;
    return settings;
}

TEST(Search, FindsTheKnownOptimum) {
    FakeEvaluator fake;
    const cli::SearchResult result = cli::search(classicSpace(), {}, fake, generous());
    const cli::Evaluated& best = result.best();
    EXPECT_EQ(best.violation, 0);
    EXPECT_NEAR(best.candidate.tau, 0.91, 0.005);
    EXPECT_NEAR(best.candidate.sigma, 0.14, 0.005);
    EXPECT_NEAR(best.candidate.feederOhm, 100, 10);
    EXPECT_NEAR(best.objective, 10, 0.01);
    // Every design was evaluated once, and the count says so.
    std::set<decltype(Candidate{}.key())> distinct;
    for (const auto& c : fake.seen) {
        EXPECT_TRUE(distinct.insert(c.key()).second) << "evaluated twice: tau " << c.tau;
    }
    EXPECT_EQ(result.evaluations, static_cast<int>(fake.seen.size()));
}

TEST(Search, HonoursTheConstraints) {
    struct Case {
        const char* what;
        cli::Goal goal;
        double sigmaLow, sigmaHigh;  // where the winner must lie
    };
    cli::Goal boom;
    boom.maxBoomCm = 120;  // sigma at most .12
    cli::Goal frontToBack;
    frontToBack.minFrontToBackDb = 27;  // sigma .07 to .13
    cli::Goal swr;
    swr.maxSwr = 1.25;  // feeder 90 to 110
    cli::Goal load;
    load.maxLoadLossPercent = 1.6;  // tau at least .93, above the best gain's .91
    // Without limits sigma would settle at .14. That makes a 140 cm boom and 26 dB F/B, so those
    // two limits push it down to .12 and .13, the allowed edge nearest the peak; SWR and load do
    // not depend on sigma and leave it at .14.
    const Case cases[] = {
        {"boom", boom, 0.11, 0.12},
        {"F/B", frontToBack, 0.12, 0.13},
        {"SWR", swr, 0.135, 0.145},
        {"load", load, 0.135, 0.145},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEvaluator fake;
        const cli::SearchResult result = cli::search(classicSpace(), c.goal, fake, generous());
        const cli::Evaluated& best = result.best();
        EXPECT_EQ(best.violation, 0);
        EXPECT_GE(best.candidate.sigma, c.sigmaLow);
        EXPECT_LE(best.candidate.sigma, c.sigmaHigh);
        EXPECT_LE(best.figures.maxSwr, c.goal.maxSwr);
        EXPECT_GE(best.figures.minFrontToBackDb, c.goal.minFrontToBackDb);
        // This limit is optional; without it the check falls back to 100 %, well above the fake's
        // largest share of 40 x 0.97 = 38.8 %.
        EXPECT_LE(best.figures.worstLoadLossPercent, c.goal.maxLoadLossPercent.value_or(100));
        // Gain peaks at tau .91, where the load takes 2.4 %; 1.6 % is reached at .93, so the best
        // allowed design sits right on the limit.
        if (c.goal.maxLoadLossPercent) {
            EXPECT_NEAR(best.candidate.tau, 0.93, 0.005);  // the limit binds
        }
        // The ranking puts every design that holds before every one that does not.
        bool infeasibleSeen = false;
        // The ranking holds indices into evaluated. Once a design that breaks a limit has been
        // seen, no later one may hold them all.
        for (const std::size_t index : result.ranking) {
            const bool feasible = result.evaluated[index].violation == 0;
            EXPECT_FALSE(feasible && infeasibleSeen);
            infeasibleSeen |= !feasible;
        }
    }
}

TEST(Search, FlatGoalFindsTheLeastSpread) {
    FakeEvaluator fake;
    cli::Goal goal;
    goal.kind = cli::GoalKind::flat;
    const cli::SearchResult result = cli::search(classicSpace(), goal, fake, generous());
    EXPECT_NEAR(result.best().candidate.tau, 0.85, 0.005);
    // The objective is the negated spread, so that higher is better here too: the least spread of
    // 1 dB gives -1.
    EXPECT_NEAR(result.best().objective, -1, 0.05);
}

TEST(Search, UnreachableGoalGivesTheClosestMiss) {
    FakeEvaluator fake;
    cli::Goal goal;
    goal.minFrontToBackDb = 40;  // never more than 30
    const cli::SearchResult result = cli::search(classicSpace(), goal, fake, generous());
    // No sigma reaches 40 dB, yet the search still has to return a winner, marked by a violation
    // above 0: the design that falls short by the least, 10 dB at sigma .10.
    EXPECT_GT(result.best().violation, 0);
    EXPECT_NEAR(result.best().candidate.sigma, 0.10, 0.005);  // the highest F/B
    EXPECT_THAT(cli::bindingConstraints(result.best().figures, goal),
                ::testing::Contains("F/B broken"));
}

TEST(Search, AnySeriesReportsTheBetterOne) {
    for (const double bonus : {-1.0, 1.0}) {
        FakeEvaluator fake;
        fake.carrelBonusDb = bonus;
        cli::SearchSpace space = classicSpace();
        space.series = {Series::classic, Series::carrel};
        const cli::SearchResult result = cli::search(space, {}, fake, {});
        // The carrel series peaks at 9 dBi with the first bonus and at 11 with the second, against
        // 10 for classic, so the winner has to change.
        EXPECT_EQ(result.best().candidate.series, bonus > 0 ? Series::carrel : Series::classic);
    }
}

TEST(Search, RepeatsComeFromTheCache) {
    FakeEvaluator fake;
    cli::SearchSpace space = classicSpace();
    space.tau = {0.9, 0.9002};  // three values at the search's resolution
    space.sigma = {0.14, 0.1402};
    space.feederOhm = {100, 100};
    const cli::SearchResult result = cli::search(space, {}, fake, generous());
    // Three values of tau times three of sigma, with feeder and stub fixed, make 9 designs in all.
    EXPECT_LE(fake.seen.size(), 9u);
    // With so few designs the search must come back to ones it knows; those are counted as hits
    // and get no second entry in evaluated.
    EXPECT_GT(result.cacheHits, 0);
    EXPECT_EQ(result.evaluated.size(), fake.seen.size());
}

TEST(Search, SameInputsGiveTheSameResult) {
    FakeEvaluator first;
    FakeEvaluator second;
    cli::SearchSpace space = classicSpace();
    space.series = {Series::classic, Series::carrel};
    const auto a = cli::search(space, {}, first, {});
    const auto b = cli::search(space, {}, second, {});
    ASSERT_EQ(first.seen.size(), second.seen.size());
    for (std::size_t index = 0; index < first.seen.size(); ++index) {
        EXPECT_EQ(first.seen[index], second.seen[index]);
    }
    EXPECT_EQ(a.best().candidate, b.best().candidate);
}

TEST(Search, AFailedEvaluationEndsTheSearchWithItsMessage) {
    for (const int failAfter : {0, 30}) {  // in the grid, and in the local search
        FakeEvaluator fake;
        fake.failAfter = failAfter;
        // The inner try checks the message and rethrows, so that EXPECT_THROW can still check the
        // type; it cannot look at the message itself.
        EXPECT_THROW(
            try { cli::search(classicSpace(), {}, fake, {}); } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "nec2c was ended by signal 9");
                throw;
            },
            std::runtime_error);
    }
}

TEST(Search, RefusesBoundsInvertedOrOutsideTheSeries) {
    struct Case {
        const char* what;
        // A pointer to member lets each row name the bounds it spoils; the others keep the valid
        // values of classicSpace.
        Bounds cli::SearchSpace::*member;
        Bounds bounds;
        const char* message;
    };
    const Case cases[] = {
        {"tau inverted", &cli::SearchSpace::tau, {0.95, 0.85}, "inverted"},
        {"tau above .989", &cli::SearchSpace::tau, {0.9, 0.995}, "at most 0.989"},
        {"tau at 0", &cli::SearchSpace::tau, {0, 0.9}, "above 0"},
        {"sigma above .19", &cli::SearchSpace::sigma, {0.1, 0.25}, "at most 0.19"},
        {"sigma inverted", &cli::SearchSpace::sigma, {0.15, 0.1}, "inverted"},
        {"feeder negative", &cli::SearchSpace::feederOhm, {-50, 100}, "at least 1"},
        {"feeder beyond 10 000 ohm", &cli::SearchSpace::feederOhm, {50, 2e4}, "at most 10000"},
        {"stub below its step", &cli::SearchSpace::stubCm, {0.01, 10}, "at least 0.1"},
        {"stub not a number", &cli::SearchSpace::stubCm, {NAN, 10}, "must be numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cli::SearchSpace space = classicSpace();
        space.*c.member = c.bounds;
        FakeEvaluator fake;
        try {
            cli::search(space, {}, fake, {});
            ADD_FAILURE() << "accepted";
        } catch (const cli::SearchError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
        }
        // The space has to be refused before a single design is evaluated.
        EXPECT_TRUE(fake.seen.empty());
    }
}

TEST(Search, EveryLimitOfTheGoalIsAFiniteNumber) {
    struct Case {
        cli::Goal goal;
        const char* message;
    };
    // Starts from the default goal, which passes, and changes one limit, so a refusal can come
    // only from that one.
    const auto with = [](auto change) {
        cli::Goal goal;
        change(goal);
        return goal;
    };
    // Every ordered comparison with NaN is false, so a range check such as maxSwr < 1 would let it
    // through; it needs a test of its own. Infinity is refused as well: a limit that is not wanted
    // is left at its default.
    const Case cases[] = {
        {with([](cli::Goal& g) { g.minFrontToBackDb = NAN; }), "--min-fb nan: a limit must be"},
        {with([](cli::Goal& g) { g.maxSwr = NAN; }), "--max-swr nan: a limit must be"},
        {with([](cli::Goal& g) { g.maxBoomCm = NAN; }), "--max-boom nan: a limit must be"},
        {with([](cli::Goal& g) { g.maxBoomCm = INFINITY; }), "--max-boom inf: a limit must be"},
        {with([](cli::Goal& g) { g.minFrontToBackDb = -INFINITY; }), "--min-fb -inf"},
        {with([](cli::Goal& g) { g.maxSwr = 0.9; }), "--max-swr must be at least 1"},
        {with([](cli::Goal& g) { g.maxBoomCm = 0; }), "--max-boom must be above 0"},
    };
    for (const auto& c : cases) {
        try {
            cli::checkGoal(c.goal);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const cli::SearchError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
        }
    }
    EXPECT_NO_THROW(cli::checkGoal(cli::Goal{}));
    // A fixed value is a bound too.
    cli::SearchSpace fixed = classicSpace();
    // Equal ends are not inverted, and .989 itself is still allowed.
    fixed.tau = {0.989, 0.989};
    EXPECT_NO_THROW(cli::checkSpace(fixed));
}

}  // namespace
}  // namespace lpda::testing
