// Reading nec2c's output file by fields (never by columns), and the figures derived from it.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lpda::nec {

/// One point of a pattern: NEC's angles (theta from the zenith, phi from forward, +x).
struct PatternPoint {
    double phiDeg = 0;
    double gainDbi = 0;  // total power gain; -999.99 where there is no field
    double thetaDeg = 90;
};

/// What nec2c reports for one frequency.
struct FrequencyResult {
    double frequencyMHz = 0;
    double rOhm = 0;
    double xOhm = 0;
    double efficiencyPercent = 100;
    // The power budget (watts at the source's 1 V); NaN where the output has none.
    double inputPowerW = NAN;
    double radiatedPowerW = NAN;
    double structureLossW = NAN;  // in loaded wires (LD cards)
    double networkLossW = NAN;    // in the networks' shunt admittances: the termination's load
    std::vector<PatternPoint> pattern;     // the first cut of the frequency
    std::vector<PatternPoint> sphere;      // the second: the grid over the sphere
    std::vector<PatternPoint> fullSphere;  // a third, where asked: fullSphereCard's grid
};

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The frequency blocks of an output file in order. A block without its input impedance or
/// its pattern is an OutputError.
std::vector<FrequencyResult> parseNecOutput(std::string_view text);

/// The last line of a text that is not blank (nec2c's message after a failed run).
std::string lastLineOf(std::string_view text);

/// A text from nec2c's output as a message may show it: printable ASCII as it is, every other
/// byte (and the backslash) as \xNN, in at most `mostCharacters` (then "...").
std::string shownText(std::string_view text, std::size_t mostCharacters = 80);

/// Counts the frequencies nec2c has finished (their pattern headings) in an output read in
/// pieces as it grows; a heading cut between two pieces counts once.
class FinishedFrequencyCounter {
  public:
    void add(std::string_view piece);
    int count() const { return count_; }

  private:
    std::string tail_;
    int count_ = 0;
};

/// The figures of one frequency.
struct Performance {
    double frequencyMHz = 0;
    double rOhm = 0;
    double xOhm = 0;
    double swr = 0;
    double gainDbi = 0;  // forward, towards the shortest element (phi 0)
    double gainDbd = 0;
    double frontToBackDb = 0;  // forward against backward (phi 180)
    double beamwidthDeg = 0;   // -3 dB width in the plane of the elements; 0 if undefined
    // Over ground the forward figures are those at the take-off angle: gainDbi is the gain
    // there, frontToBackDb compares forward and backward at that elevation, and beamwidthDeg is
    // the width in azimuth at the sphere's row nearest to it (cutElevationDeg).
    bool overGround = false;
    double takeoffDeg = NAN;  // elevation of the forward cut's maximum
    double cutElevationDeg = 0;
    // The maximum over the whole sphere and its direction (azimuth from forward, elevation
    // from the horizon), and whether the beam points forward: not more than 3 dB above the
    // forward gain and not more than 15 degrees off the forward direction.
    double maxGainDbi = NAN;
    double maxAzimuthDeg = NAN;
    double maxElevationDeg = NAN;
    double offForwardDeg = 0;
    bool beamForward = true;
    bool added = false;  // a frequency the fine sweep added between the regular ones
    // The power taken by the loads (the termination's resistor and any loaded wire) as a share
    // of the input power; NaN where nec2c gave no power budget.
    double loadLossPercent = NAN;
    // Over ground: the first lobe's elevation of a horizontal antenna at the boom's height,
    // arcsin(wavelength / 4 height) (NaN where the height is under a quarter wavelength), the
    // forward gain there, and whether the take-off lies high above it: more than
    // highLobeAboveDeg above it, or the gain there more than highLobeGainDb below the
    // take-off gain.
    double firstLobeDeg = NAN;
    double firstLobeGainDbi = NAN;
    bool highLobe = false;
};

inline constexpr double highLobeAboveDeg = 10;
inline constexpr double highLobeGainDb = 3;

inline constexpr double beamAboveForwardDb = 3;
inline constexpr double beamOffForwardDeg = 15;

inline constexpr double dipoleGainDbi = 2.15;

/// The share of the input power that the loads take (network and structure loss), in percent;
/// NaN without a budget or without input power.
double loadLossPercentOf(const FrequencyResult& result);

/// The standing wave ratio of an impedance against a real reference.
double swrFor(double rOhm, double xOhm, double referenceOhm);

/// The -3 dB beam width around phi 0, interpolated between the pattern's points; 0 when the
/// pattern never falls 3 dB below the forward gain (or has no forward point).
double beamwidthDeg(const std::vector<PatternPoint>& pattern);

/// The figures of one frequency; over ground from the vertical cut forward (see Performance),
/// the first lobe's from the boom's height `heightM` (none when 0).
Performance performanceOf(const FrequencyResult& result, double referenceOhm,
                          bool overGround = false, double heightM = 0);

/// The gain of the forward vertical cut (phi 0) at an elevation, interpolated in dB between
/// its points; NaN outside them.
double forwardGainAtElevation(const std::vector<PatternPoint>& cut, double elevationDeg);

/// Where the pattern is strongest: the grid's best point refined by a parabola through its
/// neighbours in theta and in phi (the grid mirrored at phi 0 and 180, and in free space at
/// theta 90), or a point of `cut` when that is stronger.
struct PatternMaximum {
    double gainDbi = NAN;
    double thetaDeg = NAN;
    double phiDeg = NAN;
};
PatternMaximum patternMaximum(const std::vector<PatternPoint>& sphere,
                              const std::vector<PatternPoint>& cut, bool overGround);

/// The azimuth cut of the sphere's grid at the row nearest to theta, mirrored to a full turn.
std::vector<PatternPoint> azimuthCut(const std::vector<PatternPoint>& sphere, double thetaDeg);

/// The times nec2c reports in its output file, in milliseconds: the interaction matrix's fill
/// and factor of every frequency, and the whole run (the rest is mostly the patterns).
struct ReportedTimes {
    long long fillMs = 0;
    long long factorMs = 0;
    long long totalMs = 0;
};
ReportedTimes reportedTimesOf(std::string_view output);

/// The angle between two directions given as azimuth and elevation, in degrees.
double angleBetweenDeg(double azimuthDeg1, double elevationDeg1, double azimuthDeg2,
                       double elevationDeg2);

}  // namespace lpda::nec
