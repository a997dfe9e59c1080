// How the search's evaluator shares a batch among the nec2c runs, and that the sharing never
// changes a design's figures.
#include "lpda/evaluation/nec_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lpda::testing {
namespace {

using cli::Candidate;
using cli::Series;

TEST(SearchBatch, PiecesFollowTheCost) {
    struct Case {
        const char* what;
        std::vector<double> costs;
        int points;
        int runs;
        std::vector<int> pieces;
    };
    const std::vector<Case> cases = {
        {"one run cuts nothing", {1, 9, 1}, 21, 1, {1, 1, 1}},
        {"a design refused before nec2c needs no run", {0, 1, 0, 1}, 21, 1, {0, 1, 0, 1}},
        {"many equal designs stay whole", std::vector<double>(64, 1.0), 21, 15,
         std::vector<int>(64, 1)},
        // 4 x 15 / 4 = 15 pieces each would be a quarter of a run's share
        {"few designs are cut to keep every run busy", {1, 1, 1, 1}, 21, 15, {15, 15, 15, 15}},
        {"never more pieces than frequencies", {1}, 11, 15, {11}},
        // fair share 36 / 4 = 9, a piece at most 2.25
        {"the large design is cut, the small ones not", {30, 2, 2, 2}, 21, 4, {14, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::piecesOf(c.costs, c.points, c.runs), c.pieces) << c.what;
    }
}

TEST(SearchBatch, CuttingTheSweepsLeavesTheFiguresAsTheyAre) {
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)";
    }
    const auto evaluate = [&](int runs) {
        cli::EvaluationSetup setup;
        setup.lowerMHz = 144;
        setup.upperMHz = 146;
        setup.model.termination = nec::Termination::resistor;
        setup.run.nec2c = *nec2c;
        setup.run.parallelRuns = runs;
        cli::NecEvaluator evaluator(setup, 11);
        // Twice: the second batch runs in the folders the first one used.
        evaluator.evaluate({{Series::classic, 0.95, 0.1, 80, 30}});
        return evaluator.evaluate({
            {Series::classic, 0.95, 0.1, 80, 30},
            {Series::carrel, 0.90, 0.15, 100, 30},
            {Series::classic, 0.95, 0.1, 0, 30},  // refused: a feeder of 0 ohm
            {Series::classic, 0.97, 0.06, 60, 30},
        });
    };
    const auto whole = evaluate(1);
    const auto cut = evaluate(6);
    ASSERT_EQ(whole.size(), cut.size());
    for (const std::size_t built : {0, 1, 3}) {
        EXPECT_TRUE(whole[built].built) << built << ": " << whole[built].whyNot;
    }
    EXPECT_FALSE(whole[2].built);
    EXPECT_EQ(cut[2].whyNot, whole[2].whyNot);
    for (std::size_t index = 0; index < whole.size(); ++index) {
        EXPECT_EQ(cut[index].built, whole[index].built) << index;
        EXPECT_NEAR(cut[index].worstGainDbi, whole[index].worstGainDbi, 1e-9) << index;
        EXPECT_NEAR(cut[index].bestGainDbi, whole[index].bestGainDbi, 1e-9) << index;
        EXPECT_NEAR(cut[index].maxSwr, whole[index].maxSwr, 1e-9) << index;
        EXPECT_NEAR(cut[index].minFrontToBackDb, whole[index].minFrontToBackDb, 1e-9) << index;
    }
}

}  // namespace
}  // namespace lpda::testing
