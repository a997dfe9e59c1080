/*
 * Reads one-port Touchstone text into reflection points, writes such points back as text, and
 * converts between reflection, impedance and SWR. Both readers feed a TouchstoneParser: add cuts
 * the bytes into lines, line checks each one and appends its point, and finish handles a last line
 * without a newline and hands over the result. The option line sets the unit, the number format
 * and the reference for the data after it, so it has to come first. The first bad line ends the
 * reading with an exception that carries its number; no partial result is returned.
 */
#include "lpda/evaluation/touchstone.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "console/translation.h"
#include "lpda/evaluation/measured_file.h"
#include "nec/nec_output.h"

namespace lpda::cli {

namespace {

constexpr double degreesToRadians = 3.14159265358979323846 / 180;

// How the two numbers after the frequency give S11: real and imaginary part, magnitude and angle,
// or decibels and angle, with angles in degrees.
enum class Format { ri, ma, db };

// Changes the ASCII letters by hand, so the result does not depend on the locale. Option words can
// thus be written in any case.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Counting the carriage return as blank lets files with CRLF line ends read like others. The
// newline is missing here because lines are cut at it beforehand.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into the line, not copies, and are valid as long as the text under it is.
// Runs of blanks, also at either end, give no empty words.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

/// A whole word as a finite number; a leading "+" is allowed, as in Fortran output.
std::optional<double> numberOf(std::string_view word) {
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The conversion must use up the whole word, so "12abc" is refused and not read as 12.
    // from_chars also accepts "inf" and "nan", which the last test turns away.
    if (word.empty() || error != std::errc{} || end != word.data() + word.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string shortest(double value) {
    // Handled apart so that a negative zero is written as "0" and not as "-0".
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// The defaults hold for a file without an option line and for whatever an option line leaves out:
// GHz, magnitude and angle, 50 ohm.
struct Options {
    double mhzPerUnit = 1000;  // GHZ
    Format format = Format::ma;
    double referenceOhm = 50;
};

// The words may stand in any order, and a later one overrides an earlier one of its kind. "# MHz S
// RI R 75" gives a factor of 1, real and imaginary parts, and 75 ohm.
Options optionsOf(std::string_view line, int lineNumber) {
    Options options;
    std::vector<std::string_view> words = wordsOf(line.substr(1));  // after the "#"
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string word = upper(words[index]);
        // Always throws, so the code after a call to it can rely on the condition just tested, as
        // the use of *ohm below does.
        const auto fail = [&](const std::string& why) { throw TouchstoneError(lineNumber, why); };
        if (word == "HZ") {
            options.mhzPerUnit = 1e-6;
        } else if (word == "KHZ") {
            options.mhzPerUnit = 1e-3;
        } else if (word == "MHZ") {
            options.mhzPerUnit = 1;
        } else if (word == "GHZ") {
            options.mhzPerUnit = 1e3;
        } else if (word == "S") {
        } else if (word == "Y" || word == "Z" || word == "H" || word == "G") {
            fail(tr("only S parameters are read, not ") + std::string(word));
        } else if (word == "RI") {
            options.format = Format::ri;
        } else if (word == "MA") {
            options.format = Format::ma;
        } else if (word == "DB") {
            options.format = Format::db;
        } else if (word == "R") {
            if (index + 1 >= words.size()) {
                fail(tr("R without its reference resistance"));
            }
            // Steps the index onto the number, so that the loop does not take it for an option of
            // its own.
            const auto ohm = numberOf(words[++index]);
            if (!ohm || !(*ohm > 0)) {
                fail(tr("the reference resistance must be a positive number, not ") +
                     std::string(words[index]));
            }
            options.referenceOhm = *ohm;
        } else {
            fail(tr("unknown option ") + std::string(words[index]) +
                 tr(" (the option line holds HZ, KHZ, MHZ or GHZ, S, DB, MA or RI, and R n)"));
        }
    }
    return options;
}

}  // namespace

TouchstoneError::TouchstoneError(int line, const std::string& message)
    : std::runtime_error(tr("line ") + std::to_string(line) + ": " + message), line(line) {}

namespace {

/// The reader of a file's bytes, a line at a time: what it holds is the points and the line
/// being read, never more than maxTouchstoneLineBytes of it.
class TouchstoneParser {
  public:
    // Takes the next piece of the file, which may break off anywhere, even inside a number.
    // Whatever follows the last newline waits in pending_ for the next call.
    void add(std::string_view bytes) {
        bytes_ += bytes.size();
        // The total runs over the pieces and is tested before any of the new bytes are used. The
        // message names lineNumber_ + 1 because the line being read has not been counted yet.
        if (bytes_ > maxTouchstoneBytes) {
            throw TouchstoneError(lineNumber_ + 1,
                                  tr("the file is larger than ") +
                                      std::to_string(maxTouchstoneBytes / (1024 * 1024)) +
                                      tr(" MB, more than a one-port file holds"));
        }
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view part = bytes.substr(0, end);
            // Tested before anything is appended, so input without newlines cannot make pending_
            // grow beyond the limit, however many pieces it comes in.
            if (pending_.size() + part.size() > maxTouchstoneLineBytes) {
                throw TouchstoneError(lineNumber_ + 1,
                                      tr("longer than ") + std::to_string(maxTouchstoneLineBytes) +
                                          tr(" bytes, which no line of a Touchstone file is"));
            }
            if (end == std::string_view::npos) {
                pending_ += part;
                return;
            }
            // A line that lies wholly within this piece is parsed where it stands, without a copy;
            // one begun in an earlier piece is joined first. pending_ may be cleared only after
            // line returns, since the words there point into it.
            if (pending_.empty()) {
                line(part);
            } else {
                pending_ += part;
                line(pending_);
                pending_.clear();
            }
            bytes.remove_prefix(end + 1);
        }
    }

    // To be called once, after the last add, because it moves the points out of the parser.
    Reflections finish() {
        if (!pending_.empty()) {
            line(pending_);
            pending_.clear();
        }
        if (reflections_.points.empty()) {
            throw TouchstoneError(std::max(lineNumber_, 1), tr("no data: the file holds no point"));
        }
        return std::move(reflections_);
    }

  private:
    // Parses one line without its newline and appends at most one point. Blank and comment lines
    // add nothing but are counted, which keeps error messages in step with the file. The checks
    // run before the point is stored, so the points held are finite, rising in frequency and no
    // larger than 1 in magnitude, give or take 1e-9 for rounding.
    void line(std::string_view line) {
        ++lineNumber_;
        if (lineNumber_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line.remove_prefix(3);  // the byte order mark of a UTF-8 file
        }
        // Tested before the comment is cut off, so a NUL byte inside a comment is refused as well.
        if (line.find('\0') != std::string_view::npos) {
            throw TouchstoneError(lineNumber_, tr("a NUL byte: this is no text file"));
        }
        // Drops everything from the "!" on; without one, find gives npos and substr keeps the
        // whole line.
        line = line.substr(0, line.find('!'));
        const auto words = wordsOf(line);
        if (words.empty()) {
            return;
        }
        if (words.front().front() == '#') {
            // Points already stored were scaled with the options in force until then, so an option
            // line after data is an error. Before the data, the first option line counts and
            // further ones are passed over unread.
            if (!reflections_.points.empty()) {
                throw TouchstoneError(lineNumber_, tr("the option line comes after the data"));
            }
            if (!optionsSeen_) {
                // Starts at the "#" because optionsOf drops the first character; "#MHz" written
                // without a space is therefore read too.
                options_ = optionsOf(line.substr(line.find('#')), lineNumber_);
                optionsSeen_ = true;
                reflections_.referenceOhm = options_.referenceOhm;
            }
            return;
        }
        if (words.front().front() == '[') {
            throw TouchstoneError(lineNumber_, tr("a Touchstone 2 keyword ") +
                                                   shown(words.front()) +
                                                   tr("; lpda reads Touchstone 1.1 files"));
        }
        // A point is a frequency and one pair. Nine numbers would be a frequency and the four
        // pairs of a two-port, hence the hint in the message.
        if (words.size() != 3) {
            throw TouchstoneError(
                lineNumber_,
                std::to_string(words.size()) +
                    tr(" numbers where a point of a one-port file has 3 (frequency and S11)") +
                    (words.size() == 9 ? tr("; this looks like a two-port file (.s2p)") : ""));
        }
        double values[3];
        for (int index = 0; index < 3; ++index) {
            const auto value = numberOf(words[index]);
            if (!value) {
                throw TouchstoneError(lineNumber_, tr("not a number: ") + shown(words[index]));
            }
            values[index] = *value;
        }
        ReflectionPoint point;
        // Brings the frequency to MHz whatever the file's unit: 0.145 in GHz becomes 145.
        point.frequencyMHz = values[0] * options_.mhzPerUnit;
        switch (options_.format) {
            case Format::ri:
                point.reflection = {values[1], values[2]};
                break;
            case Format::ma:
                if (values[1] < 0) {
                    throw TouchstoneError(
                        lineNumber_, tr("the magnitude ") + shown(words[1]) + tr(" is negative"));
                }
                // Turns a unit vector by the angle and then scales it: "0.5 90" gives a real part
                // of about 0 and an imaginary part of 0.5.
                point.reflection = std::polar(1.0, values[2] * degreesToRadians) * values[1];
                break;
            case Format::db:
                // The divisor is 20 because S11 is a ratio of amplitudes, not of powers: -6 dB is
                // a magnitude of about 0.501.
                point.reflection =
                    std::polar(1.0, values[2] * degreesToRadians) * std::pow(10.0, values[1] / 20);
                break;
        }
        // A finite number can still overflow when scaled to MHz, so the product is tested and not
        // the word. Zero is allowed.
        if (!std::isfinite(point.frequencyMHz) || point.frequencyMHz < 0) {
            throw TouchstoneError(lineNumber_,
                                  tr("the frequency ") + shown(words[0]) + tr(" is no frequency"));
        }
        const std::string s11 = "S11 " + shown(words[1]) + " " + shown(words[2]);
        // A large decibel value can overflow in the power of ten even though the number itself was
        // finite.
        if (!std::isfinite(point.reflection.real()) || !std::isfinite(point.reflection.imag())) {
            throw TouchstoneError(lineNumber_, s11 + tr(" is out of range"));
        }
        // A passive antenna gives back no more than it is given: more is a fault of the
        // measurement (its calibration, say), and would read as a negative resistance.
        if (std::abs(point.reflection) > 1 + 1e-9) {
            throw TouchstoneError(lineNumber_, s11 + tr(": a reflection above 1 (|S11| ") +
                                                   shortest(std::abs(point.reflection)) +
                                                   tr("), which no antenna gives back"));
        }
        // Strictly rising, so a repeated frequency is refused as well. Users of the points can
        // count on sorted frequencies without duplicates.
        if (!reflections_.points.empty() &&
            !(point.frequencyMHz > reflections_.points.back().frequencyMHz)) {
            throw TouchstoneError(lineNumber_, tr("the frequencies must rise from line to line"));
        }
        if (reflections_.points.size() >= maxTouchstonePoints) {
            throw TouchstoneError(lineNumber_, tr("more than ") +
                                                   std::to_string(maxTouchstonePoints) +
                                                   tr(" points, more than lpda reads"));
        }
        reflections_.points.push_back(point);
    }

    static std::string shown(std::string_view word) { return nec::shownText(word, 40); }

    Reflections reflections_;
    Options options_;
    bool optionsSeen_ = false;
    // The number of the last line handed to line(); the line still being collected is one further.
    int lineNumber_ = 0;
    std::size_t bytes_ = 0;
    // The start of a line whose newline has not arrived yet, kept between calls of add.
    std::string pending_;
};

}  // namespace

// Passes the text as a single piece, so the limits and checks are the same as for a file.
Reflections readTouchstone(std::string_view text) {
    TouchstoneParser parser;
    parser.add(text);
    return parser.finish();
}

Reflections readTouchstoneFile(const std::string& path, const std::function<bool()>& stopped) {
    TouchstoneParser parser;
    try {
        // An empty stopped function cannot be called, so one that never stops takes its place.
        readFilePieces(
            path, [&parser](std::string_view piece) { parser.add(piece); },
            stopped ? stopped : [] { return false; });
        return parser.finish();
    } catch (const TouchstoneError& error) {
        // Puts the path before the line and the reason. Callers thus get a plain runtime_error
        // here, whereas readTouchstone lets the TouchstoneError itself through; other exceptions
        // pass unchanged.
        throw std::runtime_error(path + ": " + error.what());
    }
}

// Writes MHz with real and imaginary parts, whatever format the points were read from: 145 MHz
// with S11 0.2 - 0.1j becomes "145 0.2 -0.1". The numbers have the fewest digits that still read
// back as the same value.
std::string touchstoneText(const Reflections& reflections,
                           const std::vector<std::string>& comments) {
    std::string out;
    for (const auto& comment : comments) {
        std::string line = comment;
        for (char& c : line) {
            // A line break inside a comment would put the rest on a line without "!", where a
            // reader would take it for data.
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        out += "! " + line + "\n";
    }
    out += "# MHZ S RI R " + shortest(reflections.referenceOhm) + "\n";
    for (const auto& point : reflections.points) {
        out += shortest(point.frequencyMHz) + " " + shortest(point.reflection.real()) + " " +
               shortest(point.reflection.imag()) + "\n";
    }
    return out;
}

// For example, 100 ohm against 50 ohm gives 50 / 150, a reflection of 1/3.
std::complex<double> reflectionFor(std::complex<double> impedanceOhm, double referenceOhm) {
    return (impedanceOhm - referenceOhm) / (impedanceOhm + referenceOhm);
}

// The inverse of reflectionFor at the same reference: 1/3 at 50 ohm gives 50 * (4/3) / (2/3) = 100
// ohm. A reflection of exactly 1 is taken out first, as it would divide by zero.
std::complex<double> impedanceFor(std::complex<double> reflection, double referenceOhm) {
    if (reflection == 1.0) {
        return {INFINITY, 0};  // an open circuit
    }
    return referenceOhm * (1.0 + reflection) / (1.0 - reflection);
}

std::vector<MeasuredPoint> measuredPoints(const Reflections& reflections, double referenceOhm) {
    std::vector<MeasuredPoint> points;
    for (const auto& point : reflections.points) {
        MeasuredPoint measured;
        measured.frequencyMHz = point.frequencyMHz;
        // The impedance does not depend on a reference, so it is found with the file's own and
        // then compared with the one asked for. A reflection of 0 in a 50 ohm file is 50 ohm;
        // against 75 ohm its magnitude is 25 / 125 = 0.2 and its SWR 1.5.
        const std::complex<double> z = impedanceFor(point.reflection, reflections.referenceOhm);
        measured.rOhm = z.real();
        measured.xOhm = z.imag();
        const double magnitude = std::abs(reflectionFor(z, referenceOhm));
        // A magnitude of 1 or more has no finite SWR. The comparison is also false for NaN, which
        // an open circuit's infinite impedance can produce, so that case gives an infinite SWR
        // too.
        measured.swr = magnitude < 1 ? (1 + magnitude) / (1 - magnitude) : INFINITY;
        points.push_back(measured);
    }
    return points;
}

}  // namespace lpda::cli
