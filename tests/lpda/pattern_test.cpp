// The whole pattern: the sphere's maximum between the grid's points, and the flag of a beam that
// is not forward, from made-up patterns whose answer is known.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "nec/nec_ground.h"
#include "nec/nec_output.h"

namespace lpda::testing {
namespace {

using Gain = std::function<double(double thetaDeg, double phiDeg)>;

/// The sphere's grid as nec2c gives it for the pattern cards of a frequency.
std::vector<nec::PatternPoint> sphereOf(const Gain& gain) {
    // Azimuth runs in the outer loop and theta in the inner one, so the points come in columns of
    // constant phi. A point's fields go in as phi, gain, theta, not in the order in which the gain
    // function takes its angles.
    std::vector<nec::PatternPoint> sphere;
    for (int j = 0; j < nec::spherePhiPoints; ++j) {
        for (int i = 0; i < nec::sphereThetaPoints; ++i) {
            const double theta = i * nec::sphereStepDeg;
            const double phi = j * nec::sphereStepDeg;
            sphere.push_back({phi, gain(theta, phi), theta});
        }
    }
    return sphere;
}

/// A lobe of `peakDbi` towards (thetaDeg, +-phiDeg), 1 dB down at `widthDeg` off.
Gain lobe(double peakDbi, double thetaDeg, double phiDeg, double widthDeg = 10) {
    return [=](double theta, double phi) {
        // The nearer of the lobe and its mirror image counts. Azimuth does not wrap at 360, so the
        // full-circle cuts below pass phi - 360 beyond 180: 348 becomes -12, right on the mirror
        // image of a lobe at 12.
        const double offPhi = std::min(std::fabs(phi - phiDeg), std::fabs(phi + phiDeg));
        // A parabola in dB: with the default width a point 10 degrees off loses 100 / 100 = 1 dB,
        // one 20 degrees off 4 dB, and the 3 dB points lie at 10 x sqrt(3) = 17.3 degrees.
        return peakDbi -
               (std::pow(theta - thetaDeg, 2) + std::pow(offPhi, 2)) / (widthDeg * widthDeg);
    };
}

TEST(PatternMaximum, FoundBetweenTheGridsPoints) {
    struct Case {
        double thetaDeg, phiDeg;
        bool overGround;
    };
    // Lobes of a real antenna: mirrored at phi 0 and 180, and in free space at theta 90.
    for (const Case& c : {Case{52, 7, true}, Case{90, 0, false}, Case{78, 41, false},
                          Case{63.5, 168, true}, Case{21, 0, true}, Case{90, 180, false}}) {
        const auto maximum =
            nec::patternMaximum(sphereOf(lobe(10, c.thetaDeg, c.phiDeg)), {}, c.overGround);
        EXPECT_NEAR(maximum.gainDbi, 10, 0.01) << c.thetaDeg << " " << c.phiDeg;
        EXPECT_NEAR(maximum.thetaDeg, c.thetaDeg, 0.6) << c.thetaDeg << " " << c.phiDeg;
        EXPECT_NEAR(maximum.phiDeg, c.phiDeg, 0.6) << c.thetaDeg << " " << c.phiDeg;
    }
    // A stronger point of the finer cut wins over the grid.
    const auto withCut =
        nec::patternMaximum(sphereOf(lobe(10, 52, 7)), {{0, 10.5, 50}}, /*overGround=*/true);
    // Exact, since the point of the cut is to come back as it stands: 10.5 dBi beats the lobe's
    // 10, and its theta of 50 replaces the lobe's 52.
    EXPECT_EQ(withCut.gainDbi, 10.5);
    EXPECT_EQ(withCut.thetaDeg, 50);
    // Nothing but "no field" gives no maximum.
    EXPECT_TRUE(std::isnan(
        nec::patternMaximum(sphereOf([](double, double) { return -999.99; }), {}, false).gainDbi));
}

TEST(PatternFlags, ABeamMoreThanThreeDecibelsAboveOrFifteenDegreesOffIsNotForward) {
    struct Case {
        const char* what;
        double peakDbi, thetaDeg, phiDeg;  // the main lobe
        bool forward;
    };
    // At theta 90, phi 0 the lobe at 12 degrees still gives 10 - 1.44 = 8.56 dBi, so both limits
    // hold. At 20 degrees the forward gain is 6 dBi, 4 dB below the peak, and with the beam 30
    // degrees up it is 1 dBi, 9 dB below.
    const Case cases[] = {
        {"forward", 10, 90, 0, true},
        {"12 degrees aside", 10, 90, 12, true},
        {"20 degrees aside", 10, 90, 20, false},
        {"up out of the plane", 10, 60, 0, false},
        {"backward", 10, 90, 180, false},
    };
    for (const Case& c : cases) {
        nec::FrequencyResult result;
        result.frequencyMHz = 100;
        result.rOhm = 50;
        const Gain gain = lobe(c.peakDbi, c.thetaDeg, c.phiDeg);
        for (int phi = 0; phi <= 360; ++phi) {
            result.pattern.push_back({double(phi), gain(90, phi > 180 ? phi - 360 : phi), 90});
        }
        // The beam at theta 60 shows up only here: the cut at theta 90 never gets above 1 dBi for
        // it, far from the 10 dBi expected as the maximum.
        result.sphere = sphereOf(gain);
        const nec::Performance p = nec::performanceOf(result, 50);
        EXPECT_EQ(p.beamForward, c.forward) << c.what;
        EXPECT_NEAR(p.maxGainDbi, c.peakDbi, 0.05) << c.what;
        EXPECT_NEAR(p.maxAzimuthDeg, c.phiDeg, 1) << c.what;
        EXPECT_NEAR(p.maxElevationDeg, 90 - c.thetaDeg, 1) << c.what;
    }
    // A narrow side lobe 12 degrees aside, 4 dB stronger than forward: within 15 degrees, but
    // more than 3 dB above the forward gain.
    nec::FrequencyResult split;
    const Gain twoLobes = [](double theta, double phi) {
        // Straight ahead the narrow lobe is down to 10 - 144 / 9 = -6 dBi, so the wide one sets
        // the forward gain at exactly 6. At 12 degrees the narrow lobe wins with 10.
        return std::max(lobe(6, 90, 0)(theta, phi), lobe(10, 90, 12, 3)(theta, phi));
    };
    for (int phi = 0; phi <= 360; ++phi) {
        split.pattern.push_back({double(phi), twoLobes(90, phi > 180 ? phi - 360 : phi), 90});
    }
    split.sphere = sphereOf(twoLobes);
    const nec::Performance p = nec::performanceOf(split, 50);
    EXPECT_FALSE(p.beamForward);
    EXPECT_EQ(p.gainDbi, 6) << "the forward figure stays the forward one";
    EXPECT_NEAR(p.maxGainDbi, 10, 0.05);
    // The angle is within its limit, so the flag above can come only from the 4 dB between the two
    // lobes.
    EXPECT_LE(p.offForwardDeg, 15);
}

TEST(PatternFlags, OverGroundTheForwardFiguresAreThoseAtTheTakeOffAngle) {
    // A lobe 25 degrees up, forward; backward 15 dB weaker at every elevation.
    nec::FrequencyResult result;
    result.rOhm = 50;
    const Gain gain = lobe(12, 65, 0);
    // Two elevation cuts, at azimuth 0 and 180, written in turn for each theta. Theta counts from
    // the zenith, so the lobe at 65 is 25 degrees up.
    for (int theta = 0; theta <= 90; ++theta) {
        result.pattern.push_back({0, gain(theta, 0), double(theta)});
        result.pattern.push_back({180, gain(theta, 0) - 15, double(theta)});
    }
    // The cuts hold only two azimuths, so the beamwidth across the lobe has to be read from the
    // sphere.
    result.sphere = sphereOf(gain);
    const nec::Performance p = nec::performanceOf(result, 50, /*overGround=*/true);
    EXPECT_EQ(p.takeoffDeg, 25);
    EXPECT_EQ(p.gainDbi, 12);
    // In the sphere this lobe is 180 x 180 / 100 = 324 dB down at azimuth 180, so a ratio of 15
    // can come only from the cuts.
    EXPECT_EQ(p.frontToBackDb, 15);
    EXPECT_EQ(p.cutElevationDeg, 25);
    EXPECT_NEAR(p.beamwidthDeg, 2 * std::sqrt(300), 1) << "-3 dB at 17.3 degrees either side";
    EXPECT_TRUE(p.beamForward);
    EXPECT_NEAR(p.maxElevationDeg, 25, 0.6);
}

TEST(PatternFlags, OverGroundATakeOffHighAboveTheFirstLobeIsFlagged) {
    // 28 MHz, boom 15 m high: the first lobe at arcsin(10.707 m / 60 m) = 10.28 degrees up.
    struct Case {
        const char* what;
        double elevationDeg, widthDeg, heightM;
        bool high;
        double firstLobeGainDbi;  // NaN: no first lobe at this height
    };
    // The first lobe over ground is where sin(elevation) = wavelength / (4 x height); the 60 is
    // four times the boom's 15 m.
    const double firstLobeDeg = std::asin(299.792458 / 28 / 60) * 180 / std::numbers::pi;
    // The gains are what each lobe has left at 10.28 degrees: 3.7 degrees below its peak the first
    // gives 11.9 dBi, the narrow one, 8.7 degrees below its own, only 3.55. At 2 m the formula
    // would need arcsin(10.707 / 8), which is above 1, so there is no first lobe and the 58
    // degrees go unflagged.
    const Case cases[] = {
        {"near the first lobe", 14, 10, 15, false, 12 - std::pow(14 - firstLobeDeg, 2) / 100},
        {"far above it", 58, 10, 15, true, 12 - std::pow(58 - firstLobeDeg, 2) / 100},
        {"within 10 degrees, but narrow: 8 dB down there", 19, 3, 15, true,
         12 - std::pow(19 - firstLobeDeg, 2) / 9},
        {"under a quarter wavelength high", 58, 10, 2, false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nec::FrequencyResult result;
        result.frequencyMHz = 28;
        result.rOhm = 50;
        const Gain gain = lobe(12, 90 - c.elevationDeg, 0, c.widthDeg);
        for (int theta = 0; theta <= 90; ++theta) {
            result.pattern.push_back({0, gain(theta, 0), double(theta)});
            result.pattern.push_back({180, gain(theta, 0) - 15, double(theta)});
        }
        result.sphere = sphereOf(gain);
        const nec::Performance p = nec::performanceOf(result, 50, true, c.heightM);
        EXPECT_EQ(p.takeoffDeg, c.elevationDeg);
        EXPECT_EQ(p.highLobe, c.high);
        if (std::isnan(c.firstLobeGainDbi)) {
            EXPECT_TRUE(std::isnan(p.firstLobeDeg));
            EXPECT_TRUE(std::isnan(p.firstLobeGainDbi));
        } else {
            EXPECT_NEAR(p.firstLobeDeg, firstLobeDeg, 1e-9);
            // Interpolated between the cut's whole degrees.
            EXPECT_NEAR(p.firstLobeGainDbi, c.firstLobeGainDbi, 0.05);
        }
    }
}

TEST(PatternOutput, TheCutsAfterTheFirstAreTheSphere) {
    const char* text = R"(
                                FREQUENCY : 1.4000E+01 MHz
                        --------- ANTENNA INPUT PARAMETERS ---------
  TAG   SEG       VOLTAGE (VOLTS)         CURRENT (AMPS)         IMPEDANCE (OHMS)        ADMITTANCE (MHOS)     POWER
  No:   No:     REAL      IMAGINARY     REAL      IMAGINARY     REAL      IMAGINARY    REAL       IMAGINARY   (WATTS)
   11     5  1.0000E+00  0.0000E+00  1.3603E-02 -1.3552E-03  7.2983E+01  7.2712E+00  1.3603E-02 -1.3552E-03  6.8017E-03
 DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   DEGREES     VOLTS/M   DEGREES
   66.00      0.00   -999.99    12.77    12.77      0.0000    -90.00 LINEAR  0.0000E+00      0.00  4.0479E-01   -121.75
   66.00    180.00   -999.99    -4.43    -4.43      0.0000    -90.00 LINEAR  0.0000E+00      0.00  4.1082E-01   -121.81

                             ---------- RADIATION PATTERNS -----------
 DEGREES   DEGREES        DB       DB       DB       RATIO   DEGREES            VOLTS/M   DEGREES     VOLTS/M   DEGREES
    0.00      0.00   -999.99    -1.09    -1.09      0.0000    -90.00 LINEAR  0.0000E+00      0.00  6.6850E-01   -162.82
    5.00      0.00   -999.99    -0.57    -0.57      0.0000    -90.00 LINEAR  0.0000E+00      0.00  7.0931E-01   -152.07
)";
    const auto results = nec::parseNecOutput(text);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].pattern.size(), 2u);
    // The text gives theta before phi while a point holds phi first, so 66 and 180 would show up a
    // swap.
    EXPECT_EQ(results[0].pattern[1].thetaDeg, 66);
    EXPECT_EQ(results[0].pattern[1].phiDeg, 180);
    ASSERT_EQ(results[0].sphere.size(), 2u);
    EXPECT_EQ(results[0].sphere[1].thetaDeg, 5);
    EXPECT_EQ(results[0].sphere[1].gainDbi, -0.57);
}

}  // namespace
}  // namespace lpda::testing
