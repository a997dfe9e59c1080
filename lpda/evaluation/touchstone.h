// One-port Touchstone 1.1 files (.s1p): the reflection of the simulated antenna written for
// VNA software, and a VNA's measured file read as VNA programs export it.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lpda::cli {

struct ReflectionPoint {
    double frequencyMHz = 0;
    std::complex<double> reflection;  // S11 against the file's reference resistance
};

struct Reflections {
    double referenceOhm = 50;
    std::vector<ReflectionPoint> points;  // rising frequencies
};

/// A file that is no one-port Touchstone 1.1 file; `line` counts from 1.
struct TouchstoneError : std::runtime_error {
    TouchstoneError(int line, const std::string& message);
    int line;
};

/// What a measured file may hold: its size, a line's, and the points (so that what lpda holds
/// of it never grows with the file beyond them).
inline constexpr std::size_t maxTouchstoneBytes = 256u * 1024 * 1024;
inline constexpr std::size_t maxTouchstoneLineBytes = 4096;
inline constexpr std::size_t maxTouchstonePoints = 1'000'000;

/// Reads a .s1p file: the option line "# [HZ|KHZ|MHZ|GHZ] [S] [DB|MA|RI] [R n]" (any case,
/// any order, GHZ S MA R 50 where one is missing; only the first counts), "!" comments, one
/// point a line (frequency and S11 as two numbers), frequencies rising; a UTF-8 byte order
/// mark before line 1 is skipped. Refused: NUL bytes, a negative MA magnitude, |S11| above 1
/// (no antenna gives back more than it gets), and what is beyond the limits above. Throws
/// TouchstoneError naming the first line that is wrong, its words shown with their control
/// bytes escaped.
Reflections readTouchstone(std::string_view text);

/// Reads the file at `path` (a plain file or a pipe) piece by piece; a file that cannot be read
/// or is refused throws a std::runtime_error naming the file (and the line). `stopped` ends
/// the wait for a pipe's writer (throwing "interrupted").
Reflections readTouchstoneFile(const std::string& path, const std::function<bool()>& stopped = {});

/// The file: each comment line after "! ", then "# MHZ S RI R <reference>" and one line a
/// point, every number as the shortest text that reads back as the same double.
std::string touchstoneText(const Reflections& reflections,
                           const std::vector<std::string>& comments);

std::complex<double> reflectionFor(std::complex<double> impedanceOhm, double referenceOhm);
std::complex<double> impedanceFor(std::complex<double> reflection, double referenceOhm);

/// A measured point as the simulation's table shows it: R, X, and the SWR against the
/// simulation's reference (which need not be the file's).
struct MeasuredPoint {
    double frequencyMHz = 0;
    double rOhm = 0;
    double xOhm = 0;
    double swr = 0;
};

std::vector<MeasuredPoint> measuredPoints(const Reflections& reflections, double referenceOhm);

}  // namespace lpda::cli
