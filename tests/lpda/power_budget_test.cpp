// The power budget: nec2c's figures read at every frequency, the loads' share checked against
// dipoles whose budget is worked out by hand, and what simulate, the sheet and the search make
// of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <regex>

#include "lpda/evaluation/simulation.h"
#include "lpda/output/sheet.h"
#include "nec/nec_output.h"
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

// A block as nec2c writes it, cut to what the reader looks at.
constexpr const char* budgetBlock = R"(
                                FREQUENCY : 1.4000E+01 MHz
                        --------- ANTENNA INPUT PARAMETERS ---------
  TAG   SEG       VOLTAGE (VOLTS)         CURRENT (AMPS)         IMPEDANCE (OHMS)        ADMITTANCE (MHOS)     POWER
  No:   No:     REAL      IMAGINARY     REAL      IMAGINARY     REAL      IMAGINARY    REAL       IMAGINARY   (WATTS)
    1    11  1.0000E+00  0.0000E+00  2.3964E-02  2.3610E-03  4.1329E+01 -4.0719E+00  2.3964E-02  2.3610E-03  1.1982E-02
                               ---------- POWER BUDGET ---------
                               INPUT POWER   =  1.1982E-02 Watts
                               RADIATED POWER=  6.9695E-03 Watts
                               STRUCTURE LOSS=  1.0000E-03 Watts
                               NETWORK LOSS  =  4.0123E-03 Watts
                               EFFICIENCY    =   58.17 Percent
                             ---------- RADIATION PATTERNS -----------
 DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   DEGREES     VOLTS/M   DEGREES
   90.00      0.00   -999.99     2.10     2.10      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
)";

TEST(PowerBudget, ReadByFieldsAndTheLoadsShareOfTheInput) {
    const auto results = nec::parseNecOutput(budgetBlock);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].inputPowerW, 1.1982e-2);
    EXPECT_EQ(results[0].radiatedPowerW, 6.9695e-3);
    EXPECT_EQ(results[0].structureLossW, 1e-3);
    EXPECT_EQ(results[0].networkLossW, 4.0123e-3);
    EXPECT_EQ(results[0].efficiencyPercent, 58.17);
    // Both losses are the loads'.
    EXPECT_NEAR(nec::loadLossPercentOf(results[0]), 100 * 5.0123e-3 / 1.1982e-2, 1e-12);
    EXPECT_NEAR(nec::performanceOf(results[0], 50).loadLossPercent, 41.832, 1e-3);

    // Without a budget the share is not known, not 0.
    std::string none = budgetBlock;
    none.erase(
        none.find("      ---------- POWER BUDGET"),
        none.find("      ---------- RADIATION") - none.find("      ---------- POWER BUDGET"));
    EXPECT_TRUE(std::isnan(nec::parseNecOutput(none).at(0).inputPowerW));
    EXPECT_TRUE(
        std::isnan(nec::performanceOf(nec::parseNecOutput(none).at(0), 50).loadLossPercent));

    std::string broken = budgetBlock;
    broken.replace(broken.find("4.0123E-03"), 10, "4.01X3E-03");
    EXPECT_THROW(nec::parseNecOutput(broken), nec::OutputError);
}

/// A half-wave dipole for 14 MHz, 21 segments, the 1 V source on its centre, and `extra` cards
/// before the source.
std::string dipoleDeck(const std::string& geometry, const std::string& extra) {
    return "CM dipole\nCE\nGW 1 21 0 -5.1 10 0 5.1 10 0.005\n" + geometry + "GE 0\n" + extra +
           "EX 0 1 11 0 1 0\nFR 0 1 0 0 14 0\nRP 0 1 1 1000 90 0 0 0\nEN\n";
}

nec::FrequencyResult runOne(const std::string& deck) {
    nec::PrivateFolder folder;
    const auto results = nec::parseNecOutput(
        nec::runDeck(*nec::findOnPath("nec2c"), folder.path(), deck, std::chrono::minutes(1)));
    EXPECT_EQ(results.size(), 1u);
    return results.at(0);
}

TEST(PowerBudget, DipolesWithAResistiveLoadAgreeWithTheHandComputedBudget) {
    REQUIRE_NEC2C();
    // A 30 ohm resistor in series at the feed: the source's current I = V / Z flows through it,
    // so it takes |I|^2 R / 2 of the input Re(V conj(I)) / 2, a share of R / Re(Z).
    const double loadOhm = 30;
    const auto series = runOne(dipoleDeck("", "LD 4 1 11 11 30 0\n"));
    const std::complex<double> z(series.rOhm, series.xOhm);
    EXPECT_NEAR(series.inputPowerW, 0.5 * std::real(1.0 / std::conj(z)), 1e-4 * series.inputPowerW);
    EXPECT_NEAR(series.structureLossW, 0.5 * loadOhm / std::norm(z), 1e-3 * series.structureLossW);
    EXPECT_NEAR(nec::loadLossPercentOf(series), 100 * loadOhm / series.rOhm, 0.05);

    // A matched 100 ohm line from the feed to a resistor across its far end, as lpda terminates
    // an LPDA: the line shows 100 ohm at the feed whatever its length, so the resistor takes
    // V^2 / (2 x 100 ohm) = 5 mW of the source's 1 V; the tiny wire that carries it adds a
    // fraction of a percent.
    const auto line = runOne(
        dipoleDeck("GW 2 1 -3 -0.01 10 -3 0.01 10 0.005\n", "TL 1 11 2 1 100 3 0 0 0.01 0\n"));
    EXPECT_NEAR(line.networkLossW, 0.005, 0.005 * 0.01);
    EXPECT_NEAR(line.inputPowerW, line.radiatedPowerW + line.networkLossW, 1e-3 * line.inputPowerW);
    EXPECT_NEAR(nec::loadLossPercentOf(line), 100 * 0.005 / line.inputPowerW, 0.5);
}

TEST(PowerBudget, SimulateGivesTheLoadPerFrequencyAndItsWorstInTheSummary) {
    REQUIRE_NEC2C();
    TempDir folder;
    const std::vector<std::string> design{"simulate", "--lower",  "14", "--upper",
                                          "30",       "--factor", ".9", "--termination",
                                          "resistor", "--points", "5"};
    auto arguments = design;
    arguments.insert(arguments.end(), {"--csv", "--power", "100"});
    const ProgramRun csv = runLpda(arguments);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_EQ(rows[0].size(), 20u);
    EXPECT_EQ(rows[0][14], "load_loss_pct");
    EXPECT_EQ(rows[0][15], "load_w");
    double worst = 0;
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const double percent = numberIn(rows[row][14]);
        EXPECT_GT(percent, 0.5) << rows[row][0] << " MHz: a matched resistor takes its share";
        EXPECT_LT(percent, 60) << rows[row][0] << " MHz";
        EXPECT_NEAR(numberIn(rows[row][15]), percent, 0.006) << "at 100 W";
        worst = std::max(worst, percent);
    }

    const ProgramRun text = runLpda(design);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("load/%   load/W"));
    std::smatch match;
    const std::string out = text.out;
    ASSERT_TRUE(std::regex_search(
        out, match,
        std::regex(R"(termination    up to ([0-9.]+) % of the input, ([0-9]+) W at 1000 W, at )"
                   R"([0-9]+\.[0-9]{3} MHz)")))
        << text.out;
    EXPECT_NEAR(std::stod(match[1]), worst, 0.06);
    EXPECT_NEAR(std::stod(match[2]), worst * 10, 1);
}

TEST(PowerBudget, TheSheetRatesTheResistorForTheWorstPointWithItsMargin) {
    cli::DesignInput input;
    input.lowerMHz = 14;
    input.upperMHz = 30;
    input.shorteningFactor = 0.9;
    const cli::Design design = cli::designFor(input);
    nec::ModelOptions options;
    options.termination = nec::Termination::resistor;
    cli::SheetContent content;
    content.design = design;
    content.model = nec::buildModel(design.parameters, design.result, options);
    content.cutList.diametersMm.assign(design.result.elementCount, 18);
    content.powerW = 750;
    const auto ratingLine = [&content] {
        for (const auto& line : cli::materialLines(content)) {
            if (line.find("rated for") != std::string::npos) {
                return line;
            }
        }
        return std::string();
    };
    // Without a simulation the resistor must stand the whole power.
    EXPECT_THAT(ratingLine(), HasSubstr("rated for the whole transmitter power, 750 W"));

    cli::SheetSimulation simulation;
    for (const auto& [mhz, percent] : {std::pair{14.0, 7.56}, {22.0, 2.0}, {30.0, std::nan("")}}) {
        nec::Performance p;
        p.frequencyMHz = mhz;
        p.loadLossPercent = percent;
        simulation.plot.performances.push_back(p);
    }
    content.simulation = simulation;
    // 7.56 % of 750 W is 56.7 W, twice that 113.4 W: rated for 114 W.
    EXPECT_THAT(ratingLine(), HasSubstr("rated for at least 114 W: it takes up to 57 W at 750 W "
                                        "(7.6 % at 14.000 MHz), times 2 for margin"));
}

}  // namespace
}  // namespace lpda::testing
