/*
 * Turns the text nec2c prints into one FrequencyResult per frequency, and each of those into the
 * antenna figures of a Performance. parseNecOutput cuts the text into lines and fields, which are
 * views into the caller's text, and walks them once, always filling the block opened last.
 * performanceOf works on a finished result: it looks up points in the pattern lists, hands them to
 * the beam width, lobe and maximum helpers, and leaves NaN or a default where a figure has no
 * data. FinishedFrequencyCounter and reportedTimesOf search the raw text themselves and need no
 * parsed result.
 */
#include "nec/nec_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace lpda::nec {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The fields are views into the line, so they are valid only while the text behind it lives. Runs
// of blanks give no empty fields, and a blank line gives an empty vector.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    fields.reserve(12);  // a pattern row has 8, the source's row 11
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() &&
               (line[position] == ' ' || line[position] == '\t' || line[position] == '\r')) {
            ++position;
        }
        const std::size_t start = position;
        while (position < line.size() && line[position] != ' ' && line[position] != '\t' &&
               line[position] != '\r') {
            ++position;
        }
        // Trailing blanks bring the loop here with nothing left to take; the test keeps that from
        // becoming an empty field.
        if (position > start) {
            fields.push_back(line.substr(start, position - start));
        }
    }
    return fields;
}

std::optional<double> numberOf(std::string_view field) {
    // std::from_chars refuses a leading plus sign, so "+1.5" has to lose it first.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
    }
    double value = 0;
    // The whole field must be used up: "12.5" is a number, "12.5MHz" is not. Callers rely on this
    // to tell rows of figures from headings and other text.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // nec2c prints finite numbers only; "inf" or "nan" is no figure of a sound run.
    if (error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

/// The first field of the line, without splitting the rest: most of nec2c's output (the echo of
/// the geometry, the segments' table) holds no figure and is passed over by it.
std::string_view firstFieldOf(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    return line.substr(start, end - start);
}

/// Splits the text into lines, keeping their order; the last line may lack its newline.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // An empty line stays in the list as an empty view, which the parser needs to see where a
    // table ends. A newline at the very end of the text adds no further line.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Names the frequency in error messages, in the shortest form that reads back as the same double:
// 145.0 gives "145 MHz".
std::string describe(const FrequencyResult& result) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, result.frequencyMHz);
    return std::string(buffer, error == std::errc{} ? end : buffer) + " MHz";
}

}  // namespace

std::vector<FrequencyResult> parseNecOutput(std::string_view text) {
    std::vector<FrequencyResult> results;
    // Runs parallel to results, one flag per block, because an impedance of 0 could not be told
    // from one that was never read.
    std::vector<bool> haveImpedance;
    const auto lines = linesOf(text);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view first = firstFieldOf(lines[index]);
        if (first.empty()) {
            continue;
        }
        // Only lines starting with one of these words are split in full. Any other line keeps just
        // its first field, so the tests on fields.size() below turn it away. A new kind of line
        // has to be added here as well as below.
        const bool keyed = first == "FREQUENCY" || first == "EFFICIENCY" || first == "DEGREES" ||
                           first == "INPUT" || first == "RADIATED" || first == "STRUCTURE" ||
                           first == "NETWORK";
        const auto fields = keyed ? fieldsOf(lines[index]) : std::vector<std::string_view>{first};
        // "FREQUENCY : 1.4500E+02 MHz" opens a block.
        if (fields.size() >= 4 && fields[0] == "FREQUENCY" && fields[1] == ":" &&
            fields[3] == "MHz") {
            const auto mhz = numberOf(fields[2]);
            if (!mhz) {
                throw OutputError("unreadable frequency: " + shownText(lines[index]));
            }
            results.push_back({});
            results.back().frequencyMHz = *mhz;
            haveImpedance.push_back(false);
            continue;
        }
        // Text ahead of the first frequency belongs to no block, and results.back() needs an
        // element to refer to.
        if (results.empty()) {
            continue;
        }
        // Taken anew for each line, since a push_back for the next frequency may move the blocks
        // in memory.
        FrequencyResult& current = results.back();
        if (lines[index].find("ANTENNA INPUT PARAMETERS") != std::string_view::npos) {
            // The source's row: the first row of numbers after the heading; R and X are its
            // seventh and eighth fields.
            for (std::size_t row = index + 1; row < lines.size() && row <= index + 6; ++row) {
                const auto rowFields = fieldsOf(lines[row]);
                if (rowFields.size() < 8 || !numberOf(rowFields[0]) || !numberOf(rowFields[6]) ||
                    !numberOf(rowFields[7])) {
                    continue;
                }
                current.rOhm = *numberOf(rowFields[6]);
                current.xOhm = *numberOf(rowFields[7]);
                haveImpedance.back() = true;
                // Goes on after the row just read, so that its figures are not examined as a new
                // line.
                index = row;
                break;
            }
            continue;
        }
        // The power budget: "INPUT POWER   =  1.1982E-02 Watts", "RADIATED POWER=  ...".
        if (fields.size() >= 3 && fields[0] != "EFFICIENCY" && fields[0] != "DEGREES" &&
            fields[0] != "FREQUENCY") {
            // The equals sign may stick to the second word or stand alone. "RADIATED POWER=
            // 1.1E-02 Watts" has its value in field 2, "INPUT POWER   =  1.2E-02 Watts" in field
            // 3, where field 2 is the sign.
            const bool joined = fields[1].size() > 1 && fields[1].back() == '=';
            const std::string_view second =
                joined ? fields[1].substr(0, fields[1].size() - 1) : fields[1];
            const std::size_t valueAt = joined ? 2 : 3;
            if ((joined || (fields.size() >= 4 && fields[2] == "=")) && fields.size() > valueAt) {
                // Stays null for pairs of words that are not part of the budget, such as INPUT
                // followed by something other than POWER; those lines are passed over without an
                // error.
                double* target = nullptr;
                if (fields[0] == "INPUT" && second == "POWER") {
                    target = &current.inputPowerW;
                } else if (fields[0] == "RADIATED" && second == "POWER") {
                    target = &current.radiatedPowerW;
                } else if (fields[0] == "STRUCTURE" && second == "LOSS") {
                    target = &current.structureLossW;
                } else if (fields[0] == "NETWORK" && second == "LOSS") {
                    target = &current.networkLossW;
                }
                if (target != nullptr) {
                    const auto watts = numberOf(fields[valueAt]);
                    // A budget line that is absent leaves NaN, but one that is present and
                    // unreadable stops the parse.
                    if (!watts) {
                        throw OutputError("unreadable power budget at " + describe(current) + ": " +
                                          shownText(lines[index]));
                    }
                    *target = *watts;
                }
            }
            continue;
        }
        if (fields.size() >= 4 && fields[0] == "EFFICIENCY" && fields[1] == "=") {
            // A percentage that cannot be read is passed over, and the field keeps the value it
            // had, 100 by default.
            if (const auto percent = numberOf(fields[2])) {
                current.efficiencyPercent = *percent;
            }
            continue;
        }
        // Tables are told apart by their order within the block alone: the first with rows fills
        // pattern, the second sphere, and later ones fullSphere. The order in which the run asks
        // for its patterns therefore decides where each one lands.
        if (fields.size() >= 2 && fields[0] == "DEGREES" && fields[1] == "DEGREES") {
            // Rows of theta, phi, two partial gains and the total gain, up to an empty line
            // or the next text (the last pattern of a run is followed by the EN card's echo).
            auto& target = current.pattern.empty()  ? current.pattern
                           : current.sphere.empty() ? current.sphere
                                                    : current.fullSphere;
            std::size_t row = index + 1;
            for (; row < lines.size(); ++row) {
                const auto rowFields = fieldsOf(lines[row]);
                if (rowFields.empty() || !numberOf(rowFields[0])) {
                    break;
                }
                const auto theta = numberOf(rowFields[0]);
                const auto phi = rowFields.size() >= 5 ? numberOf(rowFields[1]) : std::nullopt;
                const auto gain = rowFields.size() >= 5 ? numberOf(rowFields[4]) : std::nullopt;
                // A line that starts with a number counts as a row, so one with fewer than five
                // fields or an unreadable angle or gain is an error and not the end of the table.
                if (!phi || !gain) {
                    throw OutputError("unreadable pattern row at " + describe(current) + ": " +
                                      shownText(lines[row]));
                }
                // The row prints theta before phi, while PatternPoint holds phi, gain, theta.
                target.push_back({*phi, *gain, *theta});
            }
            // The line that ended the table has not been handled yet. Stepping back by one lets
            // the outer loop's increment land on it, so a heading that follows directly is not
            // lost.
            index = row - 1;
        }
    }
    // Completeness can be judged only once the whole text is read, since a block ends where the
    // next begins. A text without any frequency passes and gives an empty list.
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (!haveImpedance[index]) {
            throw OutputError("no input impedance at " + describe(results[index]));
        }
        if (results[index].pattern.empty()) {
            throw OutputError("no radiation pattern at " + describe(results[index]));
        }
    }
    return results;
}

// Walks back from the end and joins the fields with single spaces, so padding inside the line
// collapses. Gives an empty string when every line is blank.
std::string lastLineOf(std::string_view text) {
    const auto lines = linesOf(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto fields = fieldsOf(*line);
        if (fields.empty()) {
            continue;
        }
        std::string joined;
        for (const auto field : fields) {
            joined += (joined.empty() ? "" : " ") + std::string(field);
        }
        return joined;
    }
    return {};
}

std::string shownText(std::string_view text, std::size_t mostCharacters) {
    std::string shown;
    for (const char c : text) {
        // A plain char may be negative for bytes from 0x80 up, which would make the shifts below
        // index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a literal "\x41" in the text cannot be confused
        // with an escaped byte.
        const bool plain = byte >= 0x20 && byte < 0x7F && byte != '\\';
        // The limit is tested before adding, so an escape is never cut in half: with a limit of 5,
        // "ab" followed by a tab gives "ab...", as the tab would need 4 more characters. The dots
        // come on top of the limit.
        if (shown.size() + (plain ? 1 : 4) > mostCharacters) {
            return shown + "...";
        }
        if (plain) {
            shown += c;
        } else {
            constexpr const char* digits = "0123456789abcdef";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
    }
    return shown;
}

namespace {
constexpr std::string_view patternHeading = "RADIATION PATTERNS";
}  // namespace

void FinishedFrequencyCounter::add(std::string_view piece) {
    // The kept tail goes in front, so a heading split over two or more pieces becomes whole here.
    const std::string text = tail_ + std::string(piece);
    std::size_t counted = 0;
    for (std::size_t at = text.find(patternHeading); at != std::string::npos;
         at = text.find(patternHeading, at + patternHeading.size())) {
        ++count_;
        counted = at + patternHeading.size();
    }
    // Keep what may be the start of a heading cut at the piece's end, nothing of one counted.
    const std::size_t keep = patternHeading.size() - 1;
    tail_ = text.substr(std::max(counted, text.size() > keep ? text.size() - keep : 0));
}

double loadLossPercentOf(const FrequencyResult& result) {
    // NaN only when both losses are missing; a single missing one counts as 0 below. With 0.012 W
    // going in, 0.003 W in the networks and no structure loss, the share is 25 percent.
    if (!std::isfinite(result.networkLossW) && !std::isfinite(result.structureLossW)) {
        return NAN;
    }
    // Written as a negation so that a NaN input power is caught along with zero and negative ones.
    if (!(result.inputPowerW > 0)) {
        return NAN;
    }
    const double lossW = (std::isfinite(result.networkLossW) ? result.networkLossW : 0) +
                         (std::isfinite(result.structureLossW) ? result.structureLossW : 0);
    return 100 * lossW / result.inputPowerW;
}

double swrFor(double rOhm, double xOhm, double referenceOhm) {
    const std::complex<double> z(rOhm, xOhm);
    // The size of the reflection coefficient. 100 ohms against 50 gives 50/150 = 1/3, and so a
    // ratio of (4/3)/(2/3) = 2.
    const double reflection = std::abs((z - referenceOhm) / (z + referenceOhm));
    // Total reflection, a negative resistance and a NaN all end here, before the division below
    // could give a negative or meaningless ratio.
    if (!(reflection < 1)) {
        return INFINITY;
    }
    return (1 + reflection) / (1 - reflection);
}

namespace {

/// The gain at phi (degrees, any turn), from the point with that angle.
const PatternPoint* pointAt(const std::vector<PatternPoint>& pattern, double phiDeg) {
    for (const auto& point : pattern) {
        // std::remainder folds the difference into -180 to 180, so phi 360 matches 0 and -180
        // matches 180. The pointer returned refers into the caller's vector.
        const double difference = std::remainder(point.phiDeg - phiDeg, 360.0);
        if (std::fabs(difference) < 1e-6) {
            return &point;
        }
    }
    return nullptr;
}

}  // namespace

double beamwidthDeg(const std::vector<PatternPoint>& pattern) {
    const PatternPoint* forward = pointAt(pattern, 0);
    if (forward == nullptr || pattern.size() < 3) {
        return 0;
    }
    const double threshold = forward->gainDbi - 3;
    // The pattern as a function of phi in [0, 360); walk away from 0 on each side.
    std::vector<PatternPoint> turn;
    for (const auto& point : pattern) {
        double phi = std::fmod(point.phiDeg, 360.0);
        if (phi < 0) {
            phi += 360;
        }
        // An angle a hair below zero folds to just under 360. It is the forward direction again,
        // whose gain the walk takes from `forward`.
        if (phi < 360 - 1e-9) {
            turn.push_back({phi, point.gainDbi});
        }
    }
    std::sort(turn.begin(), turn.end(),
              [](const PatternPoint& a, const PatternPoint& b) { return a.phiDeg < b.phiDeg; });
    // Walks from forward to one side, index 1 upwards or the last index downwards, and returns the
    // angle at which the gain first drops below the threshold, or -1 if it does not by 180
    // degrees. Later lobes that rise again are ignored.
    const auto side = [&](int direction) -> double {
        const int count = static_cast<int>(turn.size());
        double previousAngle = 0;
        double previousGain = forward->gainDbi;
        for (int step = 1; step < count; ++step) {
            const int index = direction > 0 ? step : count - step;
            const double angle = direction > 0 ? turn[index].phiDeg : 360 - turn[index].phiDeg;
            const double gain = turn[index].gainDbi;
            if (angle > 180 + 1e-9) {
                break;
            }
            if (gain < threshold) {
                // Linear in dB between the last point at or above the threshold and the first
                // below, so the divisor cannot be 0. With a threshold of 7, 8 dBi at 30 degrees
                // and 6 dBi at 40 give a fraction of 0.5 and an angle of 35.
                const double fraction = (previousGain - threshold) / (previousGain - gain);
                return previousAngle + fraction * (angle - previousAngle);
            }
            previousAngle = angle;
            previousGain = gain;
        }
        return -1;
    };
    const double left = side(+1);
    const double right = side(-1);
    // The width needs a crossing on both sides; one alone is not doubled.
    if (left < 0 || right < 0) {
        return 0;
    }
    return left + right;
}

double forwardGainAtElevation(const std::vector<PatternPoint>& cut, double elevationDeg) {
    std::vector<std::pair<double, double>> forward;  // elevation, gain
    for (const auto& point : cut) {
        // Points without a field, marked near -1000 dBi, are left out, since interpolating towards
        // one would give an absurd gain.
        if (std::fabs(std::remainder(point.phiDeg, 360.0)) < 1e-6 && point.gainDbi > -999) {
            forward.emplace_back(90 - point.thetaDeg, point.gainDbi);
        }
    }
    std::sort(forward.begin(), forward.end());
    for (std::size_t index = 0; index < forward.size(); ++index) {
        const auto [elevation, gain] = forward[index];
        // An exact hit is taken first, which also covers the lowest and highest points, where
        // there is no pair to interpolate between.
        if (std::fabs(elevation - elevationDeg) < 1e-9) {
            return gain;
        }
        // Between neighbours the gain is linear in elevation: 4 dBi at 10 degrees and 6 dBi at 15
        // give 4.8 dBi at 12. Nothing is extrapolated beyond the ends.
        if (index > 0 && forward[index - 1].first < elevationDeg && elevation > elevationDeg) {
            const auto [lowElevation, lowGain] = forward[index - 1];
            return lowGain +
                   (gain - lowGain) * (elevationDeg - lowElevation) / (elevation - lowElevation);
        }
    }
    return NAN;
}

Performance performanceOf(const FrequencyResult& result, double referenceOhm, bool overGround,
                          double heightM) {
    Performance performance;
    performance.frequencyMHz = result.frequencyMHz;
    performance.rOhm = result.rOhm;
    performance.xOhm = result.xOhm;
    performance.swr = swrFor(result.rOhm, result.xOhm, referenceOhm);
    performance.overGround = overGround;
    performance.loadLossPercent = loadLossPercentOf(result);
    // The elevation that counts as forward when the beam's offset is measured: the horizon in free
    // space, the take-off angle over ground.
    double forwardElevationDeg = 0;
    // The same list is read in two ways: in free space as a cut in azimuth, over ground as a
    // vertical cut in which theta varies. The caller's overGround has to match the run that
    // produced the result.
    if (!overGround) {
        const PatternPoint* forward = pointAt(result.pattern, 0);
        const PatternPoint* backward = pointAt(result.pattern, 180);
        performance.gainDbi = forward ? forward->gainDbi : NAN;
        performance.frontToBackDb =
            forward && backward ? forward->gainDbi - backward->gainDbi : NAN;
        performance.beamwidthDeg = beamwidthDeg(result.pattern);
    } else {
        // The vertical cut: theta 0-90 forward (phi 0) and backward (phi 180).
        const PatternPoint* forward = nullptr;
        for (const auto& point : result.pattern) {
            if (std::fabs(std::remainder(point.phiDeg, 360.0)) < 1e-6 && point.gainDbi > -999 &&
                (forward == nullptr || point.gainDbi > forward->gainDbi)) {
                forward = &point;
            }
        }
        performance.gainDbi = forward ? forward->gainDbi : NAN;
        performance.frontToBackDb = NAN;
        if (forward != nullptr) {
            performance.takeoffDeg = 90 - forward->thetaDeg;
            forwardElevationDeg = performance.takeoffDeg;
            for (const auto& point : result.pattern) {
                // The theta values are compared exactly, so the backward point must carry the very
                // angle of the forward one; without such a point the ratio stays NaN.
                if (point.thetaDeg == forward->thetaDeg &&
                    std::fabs(std::remainder(point.phiDeg - 180, 360.0)) < 1e-6) {
                    performance.frontToBackDb = forward->gainDbi - point.gainDbi;
                }
            }
            // A horizontal antenna's first lobe over ground, from the image half a
            // wavelength's path behind: sin(elevation) = wavelength / (4 height).
            const double quarterShare =
                heightM > 0 && result.frequencyMHz > 0
                    ? 299'792'458.0 / (result.frequencyMHz * 1e6) / (4 * heightM)
                    : NAN;
            // Also false for NaN, which covers a height of 0. At 150 MHz and 2 m the share is
            // about 2/8 = 0.25, so the first lobe lies near 14.5 degrees.
            if (quarterShare <= 1) {
                performance.firstLobeDeg = std::asin(quarterShare) * 180 / std::numbers::pi;
                performance.firstLobeGainDbi =
                    forwardGainAtElevation(result.pattern, performance.firstLobeDeg);
                // Where the cut gives no gain at the first lobe, the second comparison is false
                // for NaN and the angle alone decides.
                performance.highLobe =
                    performance.takeoffDeg > performance.firstLobeDeg + highLobeAboveDeg ||
                    performance.firstLobeGainDbi < performance.gainDbi - highLobeGainDb;
            }
            const auto turn = azimuthCut(result.sphere, forward->thetaDeg);
            if (!turn.empty()) {
                // The grid need not have a row at the take-off angle, so the elevation of the row
                // really used is recorded beside the width. Without a sphere both stay 0.
                performance.cutElevationDeg = 90 - turn.front().thetaDeg;
                performance.beamwidthDeg = beamwidthDeg(turn);
            }
        }
    }
    performance.gainDbd = performance.gainDbi - dipoleGainDbi;
    const PatternMaximum maximum = patternMaximum(result.sphere, result.pattern, overGround);
    // With no usable point in either list, the maximum and its direction stay NaN and beamForward
    // keeps its default of true.
    if (std::isfinite(maximum.gainDbi)) {
        performance.maxGainDbi = maximum.gainDbi;
        // Folds the azimuth into 0 to 180, dropping the side: 350 degrees becomes 10.
        performance.maxAzimuthDeg = std::fabs(std::remainder(maximum.phiDeg, 360.0));
        // In free space the pattern is the same above and below the plane of the elements.
        performance.maxElevationDeg =
            overGround ? 90 - maximum.thetaDeg : std::fabs(90 - maximum.thetaDeg);
        performance.offForwardDeg = angleBetweenDeg(
            performance.maxAzimuthDeg, performance.maxElevationDeg, 0, forwardElevationDeg);
        // Both limits are inclusive: a maximum of 11 dBi over a forward gain of 8 still counts as
        // forward. Negated comparisons let NaN through, so the finite test is what rules out a
        // missing forward gain.
        performance.beamForward =
            !(performance.maxGainDbi - performance.gainDbi > beamAboveForwardDb) &&
            !(performance.offForwardDeg > beamOffForwardDeg) && std::isfinite(performance.gainDbi);
    }
    return performance;
}

namespace {

/// The whole number after `label` (and blanks) from `from` on; -1 when there is none.
long long numberAfter(std::string_view text, std::string_view label, std::size_t& from) {
    // `from` is both input and output: it moves behind the number read, or to npos when the label
    // is not found, so successive calls walk through the text.
    const std::size_t at = text.find(label, from);
    if (at == std::string_view::npos) {
        from = std::string_view::npos;
        return -1;
    }
    std::size_t digits = at + label.size();
    // std::from_chars does not skip blanks by itself.
    while (digits < text.size() && text[digits] == ' ') {
        ++digits;
    }
    long long value = -1;
    const auto [end, error] =
        std::from_chars(text.data() + digits, text.data() + text.size(), value);
    from = static_cast<std::size_t>(end - text.data());
    return error == std::errc{} ? value : -1;
}

}  // namespace

ReportedTimes reportedTimesOf(std::string_view output) {
    ReportedTimes times;
    // Fill and factor are read in turn with one shared position, so each factor is sought after
    // its own fill. If the output breaks off between the two, the fill already read still counts.
    for (std::size_t from = 0; from != std::string_view::npos;) {
        const long long fill = numberAfter(output, "FILL:", from);
        if (fill < 0) {
            break;
        }
        times.fillMs += fill;
        const long long factor = numberAfter(output, "FACTOR:", from);
        if (factor < 0) {
            break;
        }
        times.factorMs += factor;
    }
    // The total is searched from the start again, as the loop above has used up its own position.
    // A missing total comes back as -1 and is reported as 0.
    std::size_t from = 0;
    times.totalMs = std::max(0LL, numberAfter(output, "TOTAL RUN TIME:", from));
    return times;
}

}  // namespace lpda::nec
