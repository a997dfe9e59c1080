// The fine sweep: a fake evaluator with a narrow spike the regular grid skips, and the real
// nec2c on the wide 54-216 MHz design whose narrow resonances the default grid misses.
#include "lpda/evaluation/fine_sweep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

/// An antenna of SWR 1.5, 8 dBi and 25 dB F/B, with a resonance of `spikeSwr` at `spikeMHz`
/// (half its height `halfWidthMHz` away) where the gain also drops.
struct FakeAntenna {
    double spikeMHz = 20.2466;  // halfway between two points of the grid below
    double halfWidthMHz = 0.02;
    double spikeSwr = 30;
    int calls = 0;
    int evaluated = 0;

    nec::Performance at(double mhz) const {
        const double d = (mhz - spikeMHz) / halfWidthMHz;
        const double shape = 1 / (1 + d * d);
        nec::Performance p;
        p.frequencyMHz = mhz;
        p.swr = 1.5 + (spikeSwr - 1.5) * shape;
        p.gainDbi = 8 - 6 * shape;
        p.frontToBackDb = 25 - 30 * shape;
        return p;
    }

    std::vector<nec::Performance> grid(double lowMHz, double highMHz, int points) const {
        std::vector<nec::Performance> band;
        for (int index = 0; index < points; ++index) {
            band.push_back(at(lowMHz + (highMHz - lowMHz) * index / (points - 1)));
        }
        return band;
    }

    cli::Evaluator evaluator() {
        return [this](const std::vector<double>& frequencies) {
            ++calls;
            evaluated += static_cast<int>(frequencies.size());
            std::vector<nec::Performance> found;
            for (const double mhz : frequencies) {
                found.push_back(at(mhz));
            }
            return found;
        };
    }
};

double worstSwr(const std::vector<nec::Performance>& points) {
    double worst = 0;
    for (const auto& p : points) {
        worst = std::max(worst, p.swr);
    }
    return worst;
}

TEST(FineSweep, FindsANarrowSpikeTheRegularGridSkips) {
    FakeAntenna antenna;
    // 14-30 MHz in 74 points: 0.219 MHz apart, the spike 0.04 MHz wide between two of them.
    std::vector<std::vector<nec::Performance>> bands{antenna.grid(14, 30, 74)};
    ASSERT_LT(worstSwr(bands[0]), 3) << "the grid must skip the spike for this test";
    const auto outcome = cli::refineSweep(bands, antenna.evaluator(), {});
    const auto& points = bands[0];
    EXPECT_GT(worstSwr(points), 25);
    EXPECT_EQ(outcome.added, antenna.evaluated);
    EXPECT_EQ(outcome.rounds, antenna.calls);
    EXPECT_EQ(static_cast<int>(points.size()), 74 + outcome.added);
    EXPECT_NEAR(outcome.smallestGapMHz, 0.0005 * 22, 1e-12);
    EXPECT_GE(outcome.finestGapMHz, outcome.smallestGapMHz * (1 - 1e-9));
    EXPECT_FALSE(outcome.limitReached);
    // In order, the new points marked, and only near the spike.
    for (std::size_t index = 0; index < points.size(); ++index) {
        if (index > 0) {
            EXPECT_LT(points[index - 1].frequencyMHz, points[index].frequencyMHz);
        }
        if (points[index].added) {
            EXPECT_NEAR(points[index].frequencyMHz, antenna.spikeMHz, 1) << index;
        }
    }
}

TEST(FineSweep, LeavesASmoothBandAloneAndNeverBridgesTwoBands) {
    FakeAntenna smooth;
    smooth.spikeSwr = 1.5;
    smooth.halfWidthMHz = 1e-9;
    std::vector<std::vector<nec::Performance>> one{smooth.grid(14, 30, 74)};
    const auto nothing = cli::refineSweep(one, smooth.evaluator(), {});
    EXPECT_EQ(nothing.added, 0);
    EXPECT_EQ(smooth.calls, 0);
    EXPECT_EQ(nothing.finestGapMHz, 0);

    // A dual-band design: the spike lies between the bands, where there is no antenna to ask.
    FakeAntenna between;
    between.spikeMHz = 100;
    between.halfWidthMHz = 30;
    std::vector<std::vector<nec::Performance>> two{between.grid(50, 60, 11),
                                                   between.grid(150, 180, 11)};
    cli::refineSweep(two, between.evaluator(), {});
    for (const auto& p : two[0]) {
        EXPECT_LE(p.frequencyMHz, 60);
    }
    for (const auto& p : two[1]) {
        EXPECT_GE(p.frequencyMHz, 150);
    }
}

TEST(FineSweep, StopsAtItsLimitOfPoints) {
    FakeAntenna antenna;
    std::vector<std::vector<nec::Performance>> bands{antenna.grid(14, 30, 74)};
    cli::FineSweepSettings settings;
    settings.mostAdded = 5;
    const auto outcome = cli::refineSweep(bands, antenna.evaluator(), settings);
    EXPECT_TRUE(outcome.limitReached);
    EXPECT_LE(outcome.added, 5);
}

#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

/// The CSV rows of a simulation, the header dropped.
std::vector<std::vector<std::string>> simulatedRows(const std::vector<std::string>& arguments) {
    const ProgramRun run = runLpda(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    auto rows = csvRows(run.out);
    if (!rows.empty()) {
        rows.erase(rows.begin());
    }
    return rows;
}

TEST(FineSweep, TheWideDesignsNarrowResonancesAreFoundOnTheDefaultRun) {
    REQUIRE_NEC2C();
    TempDir folder;
    const std::vector<std::string> design{"simulate", "--lower", "54",        "--upper", "216",
                                          "--factor", ".865",    "--spacing", ".157",    "--csv"};
    // The default grid of 121 points alone, as --points asks for it: its worst SWR is about 22.
    auto plain = design;
    plain.insert(plain.end(), {"--points", "121"});
    const auto grid = simulatedRows(plain);
    ASSERT_EQ(grid.size(), 121u);
    double gridWorst = 0;
    for (const auto& row : grid) {
        EXPECT_EQ(row[13], "0") << "a plain grid adds nothing";
        gridWorst = std::max(gridWorst, numberIn(row[3]));
    }
    EXPECT_LT(gridWorst, 25);

    const auto fine = simulatedRows(design);
    ASSERT_GT(fine.size(), 121u);
    double worst = 0;
    double worstMHz = 0;
    int added = 0;
    for (const auto& row : fine) {
        added += row[13] == "1";
        if (numberIn(row[3]) > worst) {
            worst = numberIn(row[3]);
            worstMHz = numberIn(row[0]);
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(added), fine.size() - 121);
    // The resonance near 71 MHz that a grid of 325 points shows at SWR 44.
    EXPECT_GT(worst, 40);
    EXPECT_NEAR(worstMHz, 71, 0.5);
}

}  // namespace
}  // namespace lpda::testing
