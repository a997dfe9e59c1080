// Reading nec2c's output by fields, and the figures derived from it.
#include "nec/nec_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace lpda::testing {
namespace {

// Two frequency blocks as nec2c writes them (cut to what the reader looks at); the second
// pattern ends at the EN card's echo, without an empty line.
constexpr const char* twoBlocks = R"(
                               --------- FREQUENCY --------
                                FREQUENCY : 1.4400E+02 MHz
                        --------- ANTENNA INPUT PARAMETERS ---------
  TAG   SEG       VOLTAGE (VOLTS)         CURRENT (AMPS)         IMPEDANCE (OHMS)        ADMITTANCE (MHOS)     POWER
  No:   No:     REAL      IMAGINARY     REAL      IMAGINARY     REAL      IMAGINARY    REAL       IMAGINARY   (WATTS)
    7    66  1.0000E+00  0.0000E+00  1.5297E-02  6.1120E-03  5.6209E+01 -2.2458E+01  1.5297E-02  6.1120E-03  7.6485E-03
                               EFFICIENCY    =  100.00 Percent
                             ---------- RADIATION PATTERNS -----------
 ---- ANGLES -----     ----- POWER GAINS -----       ---- POLARIZATION ----   ---- E(THETA) ----    ----- E(PHI) ------
  THETA      PHI       VERTC    HORIZ    TOTAL       AXIAL      TILT  SENSE   MAGNITUDE    PHASE    MAGNITUDE     PHASE
 DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   DEGREES     VOLTS/M   DEGREES
   90.00      0.00   -999.99    10.50    10.50      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
   90.00     90.00   -999.99     0.50     0.50      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
   90.00    180.00   -999.99   -13.10   -13.10      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
   90.00    270.00   -999.99     0.50     0.50      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90

                               --------- FREQUENCY --------
                                FREQUENCY : 1.4600E+02 MHz
                        --------- ANTENNA INPUT PARAMETERS ---------
  TAG   SEG       VOLTAGE (VOLTS)         CURRENT (AMPS)         IMPEDANCE (OHMS)        ADMITTANCE (MHOS)     POWER
  No:   No:     REAL      IMAGINARY     REAL      IMAGINARY     REAL      IMAGINARY    REAL       IMAGINARY   (WATTS)
    7    66  1.0000E+00  0.0000E+00  1.5297E-02  6.1120E-03  4.9300E+01 -2.4900E+01  1.5297E-02  6.1120E-03  7.6485E-03
                               EFFICIENCY    =   93.25 Percent
                             ---------- RADIATION PATTERNS -----------
 DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   DEGREES     VOLTS/M   DEGREES
   90.00      0.00   -999.99    10.25    10.25      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
   90.00    180.00   -999.99   -11.95   -11.95      0.0000     90.00 LINEAR  0.0000E+00     -0.00  2.1110E+00     39.90
  DATA CARD No:  12 EN   0     0     0     0  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00

  TOTAL RUN TIME: 90 msec)";

TEST(NecOutput, ReadsEveryBlockByFields) {
    const auto results = nec::parseNecOutput(twoBlocks);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].frequencyMHz, 144);
    // Exact comparison works because 5.6209E+01 and 56.209 are the same decimal number and so
    // convert to the same double.
    EXPECT_EQ(results[0].rOhm, 56.209);
    EXPECT_EQ(results[0].xOhm, -22.458);
    ASSERT_EQ(results[0].pattern.size(), 4u);
    EXPECT_EQ(results[0].pattern[2].phiDeg, 180);
    // The third row is the backward direction, and its gain of -13.10 must not be mixed up with
    // the -999.99 in the vertical column.
    EXPECT_EQ(results[0].pattern[2].gainDbi, -13.10);
    EXPECT_EQ(results[1].frequencyMHz, 146);
    EXPECT_EQ(results[1].efficiencyPercent, 93.25);
    // The echo of the EN card follows the second row directly, so it has to end the table without
    // being counted as a point.
    ASSERT_EQ(results[1].pattern.size(), 2u);

    const nec::Performance first = nec::performanceOf(results[0], 50);
    // Gain over a dipole is the forward 10.50 dBi less the dipole's 2.15 dBi.
    EXPECT_NEAR(first.gainDbd, 8.35, 1e-12);
    // Forward less backward gain: 10.50 - (-13.10) = 23.6 dB.
    EXPECT_NEAR(first.frontToBackDb, 23.6, 1e-12);
}

TEST(NecOutput, ABlockWithoutItsFiguresIsAnError) {
    const std::string text = twoBlocks;
    // The second block's pattern lost: the run stopped part-way.
    const std::string cut = text.substr(0, text.rfind("RADIATION PATTERNS"));
    // The first block is still complete here, yet the whole call throws; a caller gets no partial
    // results from a run that stopped early.
    EXPECT_THROW(nec::parseNecOutput(cut), nec::OutputError);
    // Both searches find the first block, so its impedance row and efficiency go while its pattern
    // and the whole second block stay.
    const std::string noImpedance =
        text.substr(0, text.find("ANTENNA INPUT")) + text.substr(text.find("RADIATION PATTERNS"));
    EXPECT_THROW(nec::parseNecOutput(noImpedance), nec::OutputError);
    // Empty text starts no block, so nothing is incomplete and the result is an empty list, not an
    // error.
    EXPECT_TRUE(nec::parseNecOutput("").empty());
}

TEST(NecOutput, NumbersThatAreNotFiniteAreNoFigures) {
    const std::string text = twoBlocks;
    // 1e999 looks like an ordinary number but is too large for a double, so it has to be refused
    // along with the spelled-out infinities and nan.
    for (const char* number : {"inf", "nan", "-inf", "1e999", "infinity"}) {
        std::string impedance = text;
        // The replaced figure is 10 characters wide and the new text shorter, which shifts the
        // rest of the row; the reader has to go by fields, not by columns.
        impedance.replace(impedance.find("5.6209E+01"), 10, number);
        EXPECT_THROW(nec::parseNecOutput(impedance), nec::OutputError) << number;
        std::string gain = text;
        // The match starts at the horizontal gain; 6 characters and 3 spaces further on stands the
        // total gain, the one figure changed here.
        gain.replace(gain.find("-13.10   -13.10") + 9, 6, number);
        EXPECT_THROW(nec::parseNecOutput(gain), nec::OutputError) << number;
    }
}

TEST(NecOutput, QuotedBytesAreShownEscapedAndShort) {
    std::string twentyEscaped;
    for (int i = 0; i < 20; ++i) {
        // Each pass adds four visible characters, a backslash and "xfe", so twenty passes fill
        // exactly the 80 characters that are shown.
        twentyEscaped += "\\xfe";
    }
    struct Case {
        // A std::string, because one case holds a zero byte in its middle, where a plain C string
        // would end.
        std::string text;
        std::string shown;
    };
    // Control bytes and bytes above ASCII become \x and two hex digits. The backslash is escaped
    // as well, so a real one cannot be mistaken for the start of an escape. The limit of 80 counts
    // characters as shown: 30 bytes of 0xfe would take 120, so 20 of them remain, followed by the
    // dots.
    const Case cases[] = {
        {"NO SEGMENT HAS AN ITAG OF 1", "NO SEGMENT HAS AN ITAG OF 1"},
        {std::string("A\0B", 3), "A\\x00B"},
        {"\x1b[2J\xff\\", "\\x1b[2J\\xff\\x5c"},
        {std::string(100, 'x'), std::string(80, 'x') + "..."},
        {std::string(30, '\xfe'), twentyEscaped + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nec::shownText(c.text), c.shown) << c.shown;
    }
    // A refusal quotes the line so.
    std::string text = twoBlocks;
    text.replace(text.find("1.4400E+02"), 10, "\x01\x02");
    // Caught by hand because the message matters as well as the type; the failure below is reached
    // only if the parser accepts the line.
    try {
        nec::parseNecOutput(text);
        ADD_FAILURE() << "an unreadable frequency was read";
    } catch (const nec::OutputError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("FREQUENCY : \\x01\\x02 MHz"));
    }
}

TEST(NecOutput, FinishedFrequenciesCountTheSameInAnyPieces) {
    const std::string_view text = twoBlocks;
    // Small pieces cut words and lines at many different places, so the counter has to carry
    // unfinished text over from one add to the next. Each size starts with a new counter.
    for (std::size_t size = 1; size <= 40; ++size) {
        nec::FinishedFrequencyCounter counter;
        for (std::size_t at = 0; at < text.size(); at += size) {
            counter.add(text.substr(at, size));
        }
        // The second frequency counts too, although its pattern ends at a card echo and not at an
        // empty line.
        EXPECT_EQ(counter.count(), 2) << "pieces of " << size;
    }
}

TEST(NecOutput, LastLineIsTheLastOneWithText) {
    EXPECT_EQ(nec::lastLineOf("a\nNO SEGMENT HAS AN ITAG OF 1"), "NO SEGMENT HAS AN ITAG OF 1");
    // Lines of nothing but spaces are passed over, outer spaces are dropped and inner runs shrink
    // to one space.
    EXPECT_EQ(nec::lastLineOf("a\n  last   words \n\n  \n"), "last words");
    EXPECT_EQ(nec::lastLineOf(""), "");
}

TEST(NecFigures, StandingWaveRatio) {
    struct Case {
        double r, x, z0, swr;
    };
    // The ratio is (1 + g) / (1 - g), with g the size of (Z - Z0) / (Z + Z0). Both 100 and 25 ohm
    // on 50 give g = 1/3 and so 2; 50 + j50 gives g of about 0.447 and so 2.618. Without
    // resistance everything is reflected, g is 1 and the ratio is infinite.
    for (const Case& c :
         {Case{50, 0, 50, 1}, Case{100, 0, 50, 2}, Case{25, 0, 50, 2}, Case{50, 50, 50, 2.618034},
          Case{75, 0, 75, 1}, Case{0, 10, 50, INFINITY}}) {
        const double swr = nec::swrFor(c.r, c.x, c.z0);
        // Infinity has its own check because the difference of two infinities is not a number and
        // would fail any tolerance.
        if (std::isinf(c.swr)) {
            EXPECT_TRUE(std::isinf(swr)) << c.r << " " << c.x << " " << c.z0;
        } else {
            EXPECT_NEAR(swr, c.swr, 1e-6) << c.r << " " << c.x << " " << c.z0;
        }
    }
}

TEST(NecFigures, BeamwidthAtThreeDecibelsInterpolated) {
    // Forward 10 dBi, falling 1 dB per 10 degrees on both sides: -3 dB at +-30 degrees.
    std::vector<nec::PatternPoint> pattern;
    // Both 0 and 360 are included, so the forward direction stands at either end of the list and
    // the beam has to be followed across that seam.
    for (int phi = 0; phi <= 360; ++phi) {
        // The angle away from forward by the shorter way round: 350 degrees counts as 10.
        const double off = std::min(phi, 360 - phi);
        pattern.push_back({double(phi), 10 - off / 10});
    }
    EXPECT_NEAR(nec::beamwidthDeg(pattern), 60, 1e-9);
    // A lopsided pattern: 20 degrees to one side, 40 to the other.
    for (auto& point : pattern) {
        const double phi = point.phiDeg;
        // The gain is 3 dB down at 20 degrees on one side and at 320, which is 40 degrees, on the
        // other. Doubling either side alone would give 40 or 80 instead of 60.
        point.gainDbi = phi <= 180 ? 10 - phi * 3 / 20 : 10 - (360 - phi) * 3 / 40;
    }
    EXPECT_NEAR(nec::beamwidthDeg(pattern), 60, 1e-9);
    // A round pattern has no beam width.
    for (auto& point : pattern) {
        point.gainDbi = 2.15;
    }
    // A flat pattern never falls by 3 dB, and 0 stands for that.
    EXPECT_EQ(nec::beamwidthDeg(pattern), 0);
}

TEST(NecOutput, ReportedTimesAddUpOverFrequencies) {
    struct Case {
        const char* what;
        std::string text;
        long long fill, factor, total;
    };
    // Fill and factor times are summed over the frequencies, 120 + 80 = 200 and 270 + 260 = 530,
    // while the total is read from its own line and is more than their sum. A figure that was
    // never reported stays 0, as the total does in the run cut short.
    const Case cases[] = {
        {"two frequencies and the run",
         "  MATRIX TIMING\n     FILL: 120 msec  FACTOR: 270 msec\n ...\n"
         "     FILL: 80 msec  FACTOR: 260 msec\n\n  TOTAL RUN TIME: 1330 msec\n",
         200, 530, 1330},
        {"a run cut short: what it reported", "  FILL: 40 msec  FACTOR: 10 msec\n  FILL: 30 msec\n",
         70, 10, 0},
        {"no times at all", "nec2c: some error - aborting\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const nec::ReportedTimes times = nec::reportedTimesOf(c.text);
        EXPECT_EQ(times.fillMs, c.fill) << c.what;
        EXPECT_EQ(times.factorMs, c.factor) << c.what;
        EXPECT_EQ(times.totalMs, c.total) << c.what;
    }
}

}  // namespace
}  // namespace lpda::testing
