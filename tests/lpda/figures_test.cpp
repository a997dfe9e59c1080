// What each figure is: the antenna factor from the forward gain, a small antenna's cut list
// to 0.1 mm, and the table estimate called so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "lpda/antenna/table.h"
#include "lpda/evaluation/simulation.h"
#include "nec/nec_runner.h"
#include "tests/lpda/lpda_program.h"
#include "tests/support/temp_dir.h"

namespace lpda::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(AntennaFactor, FromTheForwardGainLessTheMismatchAgainst50Ohm) {
    // AF = 9.73 / (lambda sqrt(G)) for 50 ohm: 20 lg f - G/dBi - 29.78 dB.
    struct Case {
        double mhz, gainDbi, rOhm, xOhm, factorDbPerM;
    };
    const Case cases[] = {
        {1000, 6, 50, 0, 60 - 6 - 29.775},
        // A half-wave dipole at 100 MHz into 50 ohm: 8.1 dB/m, 0.2 dB more for its 73 ohm.
        {100, 2.15, 73, 0, 40 - 2.15 - 29.775 - 10 * std::log10(1 - std::pow(23.0 / 123, 2))},
        // |r| = 1/3: 0.51 dB lost in the mismatch.
        {300, 7, 100, 0, 20 * std::log10(300) - 7 - 29.775 + 0.5115},
    };
    for (const auto& c : cases) {
        nec::Performance p;
        p.frequencyMHz = c.mhz;
        p.gainDbi = c.gainDbi;
        p.rOhm = c.rOhm;
        p.xOhm = c.xOhm;
        EXPECT_NEAR(cli::antennaFactorDbPerM(p), c.factorDbPerM, 0.005) << c.mhz;
        p.overGround = true;
        EXPECT_TRUE(std::isnan(cli::antennaFactorDbPerM(p))) << "no free-space calibration";
    }
}

TEST(CutListPrecision, ASmallAntennaKeepsTenthsOfAMillimetre) {
    TempDir folder;
    const ProgramRun small =
        runLpda({"table", "--lower", "3000", "--upper", "6000", "--factor", ".9", "--guide"});
    ASSERT_EQ(small.status, 0) << small.err;
    // Element 11: half 0.87 cm, at 14.45 cm on the boom; spacings of 1.35 cm, not "1.4".
    EXPECT_THAT(small.out, HasSubstr("     11      0.87     8.7      1.75    17.5"));
    EXPECT_THAT(small.out,
                HasSubstr("     10      0.97     9.7      1.94    19.4      1.35    13.5"));
    EXPECT_THAT(small.out, HasSubstr("lengths to 0.1 mm: the shortest element is under 10 cm"));
    const auto rows = csvRows(runLpda({"table", "--lower", "3000", "--upper", "6000", "--factor",
                                       ".9", "--guide", "--csv"})
                                  .out);
    ASSERT_GE(rows.size(), 12u);
    EXPECT_EQ(rows[10][3], "1.35");
    EXPECT_EQ(rows[11][4], "14.45");
    // The sample's elements are long: lpdacalc's own 0.1 cm.
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun sample = runLpda({"table", "ini"});
    EXPECT_THAT(sample.out, HasSubstr("      7      38.4     384      76.9     769"));
    EXPECT_THAT(sample.out, Not(HasSubstr("lengths to 0.1 mm")));
}

TEST(Simulate, AMeasurementAntennaShowsItsAntennaFactor) {
    if (!nec::findOnPath("nec2c")) {
        GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)";
    }
    TempDir folder;
    const ProgramRun run = runLpda({"simulate", "--lower", "400", "--upper", "1000", "--factor",
                                    ".88", "--guide", "--points", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("  AF/dB/m"));
    EXPECT_THAT(run.out, HasSubstr("  antenna factor "));
    EXPECT_THAT(run.out, HasSubstr(" dB/m into 50 ohm\n"));
    const auto rows = csvRows(runLpda({"simulate", "--lower", "400", "--upper", "1000", "--factor",
                                       ".88", "--guide", "--points", "4", "--csv"})
                                  .out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].back(), "antenna_factor_db_per_m");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        nec::Performance p;
        p.frequencyMHz = numberIn(rows[row][0]);
        p.rOhm = numberIn(rows[row][1]);
        p.xOhm = numberIn(rows[row][2]);
        p.gainDbi = numberIn(rows[row][4]);
        EXPECT_NEAR(numberIn(rows[row].back()), cli::antennaFactorDbPerM(p), 0.006);
    }
    // A 2 m antenna is no measurement antenna: the column stays in the CSV alone.
    writeSampleDataSet(folder.path() / "INI.DAT");
    const ProgramRun sample = runLpda({"simulate", "ini", "--points", "3"});
    EXPECT_THAT(sample.out, Not(HasSubstr("AF/dB/m")));
}

}  // namespace
}  // namespace lpda::testing
