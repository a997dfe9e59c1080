// The model's segmentation in steps: which frequencies share a segmentation, the pieces lpda's
// runs cut the sweeps into, and (with nec2c) that the figures stay within their tolerances of a
// converged model and do not jump where the segmentation steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/fine_sweep.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

cli::Design designOf(double lowerMHz, double upperMHz, double tau, double sigma,
                     cli::Series series = cli::Series::classic) {
    cli::DesignInput input;
    input.lowerMHz = lowerMHz;
    input.upperMHz = upperMHz;
    input.shorteningFactor = tau;
    input.spacingFactor = sigma;
    input.dualBand = "n";
    input.series = series;
    return cli::designFor(input);
}

nec::Model modelOf(const cli::Design& design, nec::ModelOptions options = {}) {
    return nec::buildModel(design.parameters, design.result, options);
}

double wavelengthM(double mhz) {
    return nec::speedOfLightMps / (mhz * 1e6);
}

TEST(Segmentation, EachFrequencyIsSolvedOnTheStepItLiesIn) {
    const nec::Model wide = modelOf(designOf(50, 450, 0.89, 0.169));
    struct Case {
        double mhz, segmentedMHz;
    };
    const Case cases[] = {
        {450, 450},                     // the top is its own step
        {449.9, 450},                   //
        {450 / 1.1, 450 / 1.1},         // the top of the next step belongs to it
        {450 / 1.1 + 1e-6, 450},        // just above it, to the step above
        {300, 450 / std::pow(1.1, 4)},  // 307.4
        {50, 450 / std::pow(1.1, 23)},  // 50.14: the lowest step reaches below the band
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(nec::segmentationMHzFor(wide, c.mhz), c.segmentedMHz, 1e-9) << c.mhz;
    }
    // A band narrower than one step keeps the highest frequency's segmentation throughout, as
    // does a model asked for one segmentation.
    const nec::Model narrow = modelOf(designOf(144, 146, 0.95, 0.1805));
    nec::ModelOptions one;
    one.oneSegmentation = true;
    const nec::Model single = modelOf(designOf(50, 450, 0.89, 0.169), one);
    for (const double mhz : {144.0, 145.0, 146.0}) {
        EXPECT_EQ(nec::segmentationMHzFor(narrow, mhz), 146);
    }
    for (const double mhz : {50.0, 200.0, 450.0}) {
        EXPECT_EQ(nec::segmentationMHzFor(single, mhz), 450);
    }
}

TEST(Segmentation, EverySegmentationKeepsTheRule) {
    const nec::Model wide = modelOf(designOf(50, 450, 0.89, 0.169));
    int lastSegments = 0;
    for (double mhz = 50; mhz <= 450; mhz *= 1.05) {
        const nec::Model segmented = nec::segmentedFor(wide, mhz);
        const double longest = wavelengthM(mhz) / nec::segmentsPerWavelength;
        for (const auto& element : segmented.elements) {
            EXPECT_EQ(element.segments % 2, 1) << mhz;
            EXPECT_GE(element.segments, nec::fewestSegments) << mhz;
            EXPECT_LE(2 * element.halfLengthM / element.segments, longest * (1 + 1e-12)) << mhz;
            // and no finer than the rule needs: one segment fewer (two, to stay odd) breaks it
            if (element.segments > nec::fewestSegments) {
                EXPECT_GT(2 * element.halfLengthM / (element.segments - 2), longest) << mhz;
            }
        }
        EXPECT_GE(segmented.segmentCount(), lastSegments) << mhz;
        lastSegments = segmented.segmentCount();
    }
    // The model as built is its highest frequency's segmentation: the deck a user is given.
    EXPECT_EQ(nec::segmentedFor(wide, 450).segmentCount(), wide.segmentCount());
}

TEST(Segmentation, PiecesHoldEveryFrequencyOnceInOrderAndStayWithinTheirStep) {
    const cli::Design design = designOf(50, 450, 0.89, 0.169);
    nec::ModelOptions options;
    options.pointsPerBand = 81;
    const nec::Model model = modelOf(design, options);
    for (const int runs : {1, 4, 15, 200}) {
        const auto pieces = nec::piecesFor(model, model.sweeps, runs);
        std::vector<double> frequencies;
        std::set<double> steps;
        for (const auto& piece : pieces) {
            steps.insert(piece.segmentedMHz);
            EXPECT_EQ(piece.segments, nec::segmentedFor(model, piece.segmentedMHz).segmentCount());
            for (const auto& sweep : piece.sweeps) {
                for (int point = 0; point < sweep.points; ++point) {
                    const double mhz = sweep.frequencyMHz(point);
                    EXPECT_NEAR(nec::segmentationMHzFor(model, mhz), piece.segmentedMHz, 1e-9)
                        << runs << " runs, " << mhz << " MHz";
                    frequencies.push_back(mhz);
                }
            }
        }
        ASSERT_EQ(frequencies.size(), 81u) << runs;
        for (int point = 0; point < 81; ++point) {
            EXPECT_NEAR(frequencies[point], 50 + 5 * point, 1e-9) << runs << " runs";
        }
        EXPECT_EQ(steps.size(), 24u) << runs;  // 50 to 450 MHz in steps of a factor 1.1
        if (runs == 1) {
            EXPECT_EQ(pieces.size(), steps.size()) << "one run: a piece for each step";
        } else if (runs == 15) {
            // No piece more than half a run's share of the work, or a single frequency: the
            // runs end nearly together.
            double total = 0;
            for (const auto& piece : pieces) {
                total += piece.cost;
            }
            for (const auto& piece : pieces) {
                int points = 0;
                for (const auto& sweep : piece.sweeps) {
                    points += sweep.points;
                }
                if (points > 1) {
                    EXPECT_LE(piece.cost, total / runs / 2 * (1 + 1e-9));
                }
            }
        }
    }
    // With one segmentation the pieces are those of the plain split.
    nec::ModelOptions one = options;
    one.oneSegmentation = true;
    const nec::Model single = modelOf(design, one);
    const auto pieces = nec::piecesFor(single, single.sweeps, 15);
    const auto split = nec::splitSweeps(single.sweeps, 15);
    ASSERT_EQ(pieces.size(), split.size());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        EXPECT_EQ(pieces[index].sweeps.front().startMHz, split[index].front().startMHz);
        EXPECT_EQ(pieces[index].segments, single.segmentCount());
    }
}

TEST(Segmentation, TheModelLinesSayHowItIsSegmented) {
    nec::ModelOptions options;
    options.pointsPerBand = 81;
    const nec::Model wide = modelOf(designOf(50, 450, 0.89, 0.169), options);
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    };
    const std::string report = joined(nec::choiceLines(wide));
    EXPECT_THAT(report, HasSubstr("at least 20 per wavelength at the highest frequency of each of "
                                  "24 steps a factor 1.1 apart (from 450.000 MHz down)"));
    // The deck holds one segmentation, for every frequency, and says so.
    std::string deck = nec::deckText(wide, {}, wide.sweeps);
    for (std::size_t at; (at = deck.find("\nCM ")) != std::string::npos;) {
        deck.replace(at, 4, " ");  // the comment cards read as one text
    }
    EXPECT_THAT(deck, HasSubstr("segments " + std::to_string(wide.segmentCount()) +
                                ": at least 20 per wavelength at 450.000 MHz"));
    EXPECT_THAT(deck, HasSubstr("for every frequency of this deck"));
    // A band within one step has nothing to say of steps.
    const nec::Model narrow = modelOf(designOf(144, 146, 0.95, 0.1805));
    EXPECT_THAT(joined(nec::choiceLines(narrow)), Not(HasSubstr("step")));
    EXPECT_THAT(nec::deckText(narrow, {}, narrow.sweeps), Not(HasSubstr("step")));
}

#define REQUIRE_NEC2C()                                                  \
    if (!nec::findOnPath("nec2c")) {                                     \
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)"; \
    }

/// The winner of a search over 400-3000 MHz: a wide design whose beam is forward throughout.
nec::Model wideWinner(nec::ModelOptions options = {}) {
    options.feederOhm = 98.5;
    options.stubLengthM = 0.094;
    return modelOf(designOf(400, 3000, 0.8895, 0.19, cli::Series::carrel), options);
}

/// The figures of the frequencies as lpda's runs solve them, each on its step's segmentation.
std::vector<nec::Performance> figuresOf(nec::Model model, const std::vector<double>& mhz) {
    model.sweeps.clear();
    for (const double frequency : mhz) {
        model.sweeps.push_back({frequency, 0, 1});
    }
    nec::RunSettings settings;
    settings.nec2c = *nec::findOnPath("nec2c");
    settings.parallelRuns = 8;
    return cli::performancesOf(nec::simulate(model, {}, settings), 50);
}

double impedanceChange(const nec::Performance& p, const nec::Performance& reference) {
    const std::complex<double> z(p.rOhm, p.xOhm), zr(reference.rOhm, reference.xOhm);
    return std::abs(z - zr) / std::abs(zr);
}

TEST(Segmentation, FiguresStayWithinTheirTolerancesOfAConvergedModel) {
    REQUIRE_NEC2C();
    const nec::Model model = wideWinner();
    // The tops of steps (where a step is segmented most coarsely) from the low end to the
    // middle of the band, and a frequency just above a step's top (the finest). The convergence
    // study finds the figures within these tolerances over most of the band; near the low end
    // (500-700 MHz) and at the top the feed impedance of 20 per wavelength departs from 40's by
    // more, and so does 60's.
    const auto top = [&model](double mhz) { return nec::segmentationMHzFor(model, mhz); };
    const std::vector<double> mhz = {top(420), top(900), top(1100), top(1350), top(1100) + 0.01};
    const auto figures = figuresOf(model, mhz);
    nec::ModelOptions converged;
    converged.segmentsPerWavelength = 40;
    const nec::Model fine = wideWinner(converged);
    for (std::size_t index = 0; index < mhz.size(); ++index) {
        // The reference: this frequency segmented for itself at 40 per wavelength.
        nec::Model own = nec::segmentedFor(fine, mhz[index]);
        own.sweeps = {{mhz[index], 0, 1}};
        const auto reference = figuresOf(own, {mhz[index]}).at(0);
        const auto& p = figures.at(index);
        EXPECT_NEAR(p.gainDbi, reference.gainDbi, 0.1) << mhz[index] << " MHz";
        ASSERT_TRUE(reference.beamForward) << mhz[index] << " MHz";
        EXPECT_NEAR(p.maxGainDbi, reference.maxGainDbi, 0.1) << mhz[index] << " MHz";
        EXPECT_LE(impedanceChange(p, reference), 0.02)
            << mhz[index] << " MHz: " << p.rOhm << " " << p.xOhm << " against " << reference.rOhm
            << " " << reference.xOhm;
    }
}

TEST(Segmentation, TheFiguresDoNotJumpWhereTheSegmentationSteps) {
    REQUIRE_NEC2C();
    const nec::Model model = wideWinner();
    // The top of a step (1156.6 MHz): solved on its own segmentation, just above on the next.
    const double step = nec::segmentationMHzFor(model, 1150);
    ASSERT_LT(nec::segmentationMHzFor(model, step), nec::segmentationMHzFor(model, step + 0.001));
    // Points 0.2 % apart (the search's fine check) across the step, and the step's two sides a
    // kilohertz apart.
    const std::vector<double> mhz = {step * 0.996, step * 0.998, step,
                                     step + 0.001, step * 1.002, step * 1.004};
    auto band = figuresOf(model, mhz);
    const auto& below = band[2];
    const auto& above = band[3];
    EXPECT_NEAR(below.gainDbi, above.gainDbi, 0.1);
    EXPECT_NEAR(below.frontToBackDb, above.frontToBackDb, 0.5);
    EXPECT_LE(impedanceChange(below, above), 0.02);
    // The fine sweep sees nothing to chase there.
    std::vector<std::vector<nec::Performance>> bands{band};
    const cli::Evaluator evaluate = [&model](const std::vector<double>& frequencies) {
        return figuresOf(model, frequencies);
    };
    const auto outcome = cli::refineSweep(bands, evaluate, cli::FineSweepSettings{});
    EXPECT_EQ(outcome.added, 0);
}

}  // namespace
}  // namespace lpda::testing
