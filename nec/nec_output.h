// Reading nec2c's output file by fields (never by columns), and the figures derived from it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lpda::nec {

/// One point of the pattern cut in the plane of the elements.
struct PatternPoint {
    double phiDeg = 0;
    double gainDbi = 0;  // total power gain; -999.99 where there is no field
};

/// What nec2c reports for one frequency.
struct FrequencyResult {
    double frequencyMHz = 0;
    double rOhm = 0;
    double xOhm = 0;
    double efficiencyPercent = 100;
    std::vector<PatternPoint> pattern;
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
};

inline constexpr double dipoleGainDbi = 2.15;

/// The standing wave ratio of an impedance against a real reference.
double swrFor(double rOhm, double xOhm, double referenceOhm);

/// The -3 dB beam width around phi 0, interpolated between the pattern's points; 0 when the
/// pattern never falls 3 dB below the forward gain (or has no forward point).
double beamwidthDeg(const std::vector<PatternPoint>& pattern);

Performance performanceOf(const FrequencyResult& result, double referenceOhm);

}  // namespace lpda::nec
