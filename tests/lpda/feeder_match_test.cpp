// The default feeder for a given feed: the search behind its seam, and with nec2c the feed it
// gives the sample design and a 6 m design at 200 ohm.
#include "lpda/evaluation/feeder_match.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

/// A feed whose worst SWR has its valley at `bestOhm`, `floor` deep; the mean resistance
/// grows with the feeder.
struct Valley {
    double bestOhm;
    double floor;
    std::set<double> asked;

    cli::FeedFigures operator()(double feederOhm) {
        EXPECT_TRUE(asked.insert(feederOhm).second) << feederOhm << " ohm asked twice";
        return {floor + std::pow((feederOhm - bestOhm) / 100, 2), feederOhm * 0.7};
    }
};

TEST(FeederMatch, TheRelationWhereItHoldsElseTheValleyOrTheClosestBound) {
    struct Case {
        const char* what;
        double relationOhm;
        double bestOhm, floor;
        double feederOhm;  // expected, within 1 ohm
        bool byRelation, reached;
    };
    const Case cases[] = {
        // Mean 0.7 x 285.7 = 200 ohm and SWR 1.1: the relation holds, one run.
        {"the relation holds", 285.7, 280, 1.1, 285.7, true, true},
        // The relation's feeder misses the SWR: the valley.
        {"the valley", 150, 250, 1.3, 250, false, true},
        // No feeder gets the SWR within 2: the best, said to be short of it.
        {"not reached", 305.7, 220, 2.2, 220, false, false},
        // The valley beyond the range: its bound.
        {"beyond the range", 305.7, 600, 1.2, 400, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Valley valley{c.bestOhm, c.floor, {}};
        const nec::FeederFound found =
            cli::matchFeeder(200, c.relationOhm, 5, [&valley](double z) { return valley(z); });
        EXPECT_NEAR(found.feederOhm, c.feederOhm, 1);
        EXPECT_EQ(found.byRelation, c.byRelation);
        EXPECT_EQ(found.reached, c.reached);
        EXPECT_EQ(found.relationOhm, c.relationOhm);
        EXPECT_EQ(found.frequencies, 5);
        EXPECT_NEAR(found.meanROhm, 0.7 * found.feederOhm, 1e-9);
        EXPECT_LE(valley.asked.size(), c.byRelation ? 1u : 20u) << "a few runs";
        EXPECT_GE(found.feederOhm, c.byRelation ? 0 : 50);
        EXPECT_LE(found.feederOhm, c.byRelation ? 1000 : 400);
    }
}

std::vector<double> swrColumn(const ProgramRun& run) {
    std::vector<double> swr;
    const auto rows = csvRows(run.out);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        swr.push_back(numberIn(rows[row].at(3)));
    }
    return swr;
}

TEST(FeederMatch, ASixMetreDesignFedWith200OhmHasItsMatch) {
    REQUIRE_NEC2C();
    TempDir folder;
    const ProgramRun run = runLpda({"simulate", "--lower", "50", "--upper", "54", "--factor", ".9",
                                    "--guide", "--feed-ohm", "200", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto swr = swrColumn(run);
    ASSERT_GE(swr.size(), 11u);
    for (const double value : swr) {
        EXPECT_LT(value, 2);
    }
    EXPECT_THAT(run.err, HasSubstr("found by simulation for the 200 ohm feed"));
    EXPECT_THAT(run.err, HasSubstr("(Carrel's relation: "));

    // The deck carries the same feeder.
    const ProgramRun deck = runLpda({"nec", "--lower", "50", "--upper", "54", "--factor", ".9",
                                     "--guide", "--feed-ohm", "200"});
    ASSERT_EQ(deck.status, 0) << deck.err;
    EXPECT_THAT(deck.out, HasSubstr("found by simulation for the 200 ohm feed"));
}

TEST(FeederMatch, TheSampleDesignSaysPlainlyThatNoFeederGives200Ohm) {
    REQUIRE_NEC2C();
    TempDir folder;
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun run = runLpda({"simulate", "ini", "--feed-ohm", "200"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("no feeder of 50-400 ohm gives it: the closest, 400.0 ohm, is used"));
    EXPECT_THAT(run.out, HasSubstr("no feeder of 50-400 ohm gives a 200 ohm feed (SWR at most 2 "
                                   "against it)"));
    // At 50 ohm the relation holds and nothing is searched.
    const ProgramRun fifty = runLpda({"simulate", "ini", "--feed-ohm", "50", "--points", "3"});
    ASSERT_EQ(fifty.status, 0) << fifty.err;
    EXPECT_THAT(fifty.out, HasSubstr("checked by simulation: SWR up to "));
}

}  // namespace
}  // namespace lpda::testing
