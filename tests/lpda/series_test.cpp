// The carrel series against hand-computed designs, and what it refuses; the classic series
// is lpdacalc's and is checked by the table tests.
#include "lpda/antenna/series.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "tests/lpda/lpda_program.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;

// One row holds a design's four inputs and the figures worked out from them by hand. The expected
// decimals are rounded, so the test compares them to within 5e-4, while the element count has to
// match exactly.
struct CarrelCase {
    double lowerMHz, upperMHz, tau, sigma;
    double cotAlpha, activeBandwidth, structureBandwidth;
    int elements;
};

// By hand: cot a = 4 s / (1 - t), B_ar = 1.1 + 7.7 (1 - t)^2 cot a, B_s = B B_ar,
// N = 1 + ln B_s / ln(1 / t) rounded up.
const CarrelCase carrelCases[] = {
    // Balanis' example: N = 14.43, so 15.
    {54, 216, 0.865, 0.157, 4.652, 1.753, 7.011, 15},
    // 14-30 MHz: N = 12.65, so 13.
    {14, 30, 0.9, 0.16, 6.4, 1.5928, 3.4131, 13},
    // 144-146 MHz: N = 7.52, so 8.
    {144, 146, 0.95, 0.1805, 14.44, 1.3780, 1.3971, 8},
};

// Each row goes two ways: through carrelFigures for the intermediate figures, then through
// designFor for the finished series. A count that is right in the figures but lost on the way to
// the design would therefore show.
TEST(CarrelSeries, FiguresAndSeriesOfHandComputedDesigns) {
    for (const auto& c : carrelCases) {
        SCOPED_TRACE(::testing::Message() << c.lowerMHz << "-" << c.upperMHz << " MHz, tau "
                                          << c.tau << ", sigma " << c.sigma);
        const cli::CarrelFigures figures =
            cli::carrelFigures(c.lowerMHz, c.upperMHz, c.tau, c.sigma);
        EXPECT_NEAR(figures.cotAlpha, c.cotAlpha, 5e-4);
        EXPECT_NEAR(figures.activeBandwidth, c.activeBandwidth, 5e-4);
        EXPECT_NEAR(figures.structureBandwidth, c.structureBandwidth, 5e-4);
        EXPECT_EQ(figures.elementCount, c.elements);

        cli::DesignInput input;
        input.lowerMHz = c.lowerMHz;
        input.upperMHz = c.upperMHz;
        input.shorteningFactor = c.tau;
        input.spacingFactor = c.sigma;
        input.series = cli::Series::carrel;
        const cli::Design design = cli::designFor(input);
        const DesignResult& result = design.result;
        // Fatal, because the loops below index the result's arrays by the expected count.
        ASSERT_EQ(result.elementCount, c.elements);
        // Element 1 is half a wavelength long at the lower limit (c / 4f from the boom's
        // middle); its spacing is 2 sigma times its full length.
        EXPECT_NEAR(result.elementLengthsCm[0], 29979.2458 / 4 / c.lowerMHz, 1e-3);
        // The stored length is half an element, so 2 sigma times the full length becomes 4 sigma
        // times the stored one. For 54 MHz and sigma 0.157 that is 0.628 x 138.79 cm, about 87.16
        // cm.
        EXPECT_NEAR(result.spacingsCm[0], 4 * c.sigma * result.elementLengthsCm[0], 1e-3);
        double boomCm = 0;
        // Starts at the second element, as each step compares an element with the one before it.
        // The entry n - 1 of the boom lengths must equal the sum of the spacings up to and
        // including n - 1.
        for (int n = 1; n < c.elements; ++n) {
            EXPECT_NEAR(result.elementLengthsCm[n] / result.elementLengthsCm[n - 1], c.tau, 1e-6);
            boomCm += result.spacingsCm[n - 1];
            EXPECT_NEAR(result.boomLengthsCm[n - 1], boomCm, 1e-3);
            // The last element's spacing is zero, so its ratio to the one before would be 0 and
            // not tau.
            if (n + 1 < c.elements) {
                EXPECT_NEAR(result.spacingsCm[n] / result.spacingsCm[n - 1], c.tau, 1e-6);
            }
        }
        EXPECT_EQ(result.spacingsCm[c.elements - 1], 0.0f);  // the last has none
    }
}

TEST(CarrelSeries, RefusesWhatItCannotBuild) {
    struct Refusal {
        double lowerMHz, upperMHz, tau, sigma;
        const char* dual;
        const char* message;
    };
    // The second row fails on the count alone: cot a = 0.76 / 0.02 = 38, B_ar = 1.217 and B_s =
    // 2.608, which gives N = 48.45, rounded up to 49.
    const Refusal refusals[] = {
        {14, 30, 0.9, 0.16, "j", "exists only in the classic series"},
        {14, 30, 0.98, 0.19, "n", "the carrel series needs 49 elements, more than 23"},
        {30, 14, 0.9, 0.16, "n", "below the upper one"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.message);
        cli::DesignInput input;
        input.lowerMHz = r.lowerMHz;
        input.upperMHz = r.upperMHz;
        input.shorteningFactor = r.tau;
        input.spacingFactor = r.sigma;
        input.dualBand = r.dual;
        input.series = cli::Series::carrel;
        try {
            cli::designFor(input);
            // Reached only when designFor returns normally. An exception of a type other than
            // DesignError passes the handler below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const cli::DesignError& error) {
            EXPECT_THAT(error.what(), HasSubstr(r.message));
        }
    }
}

TEST(CarrelSeries, EveryOutputNamesTheSeries) {
    struct Output {
        std::vector<std::string> arguments;
        const char* shows;
    };
    const std::vector<std::string> carrel = {"--lower",  "54",    "--upper",   "216",
                                             "--factor", ".865",  "--spacing", ".157",
                                             "--series", "carrel"};
    // Takes the head by value and appends the carrel options to that copy, so the subcommand stays
    // in front and the shared list is unchanged for the next call.
    const auto with = [&carrel](std::vector<std::string> head) {
        head.insert(head.end(), carrel.begin(), carrel.end());
        return head;
    };
    // The last row gives no --series, so it also pins down that classic is the default and that
    // the table says so.
    const Output outputs[] = {
        {with({"table"}), "Single-band LPDA, carrel series (not lpdacalc's) (options) 54 - 216"},
        {with({"table"}), "B_ar 1.753, B_s 7.011"},
        {with({"table", "--json"}), "\"series\": \"carrel\""},
        {with({"nec"}), "CM series carrel"},
        {{"table", "--lower", "144", "--upper", "146", "--factor", ".95"},
         "series                  classic: lpdacalc's"},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.shows);
        const ProgramRun run = runLpda(output.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(output.shows));
    }
    // A design that is refused ends with status 1, whereas a series name the program does not know
    // ends with status 2 below. Scripts can tell the two apart.
    const ProgramRun dual = runLpda(with({"table", "--dual", "j"}));
    EXPECT_EQ(dual.status, 1);
    EXPECT_THAT(dual.err, HasSubstr("only in the classic series"));
    const ProgramRun unknown =
        runLpda({"table", "--lower", "14", "--upper", "30", "--factor", ".9", "--series", "yagi"});
    EXPECT_EQ(unknown.status, 2);
}

}  // namespace
}  // namespace lpda::testing
