// One-port Touchstone 1.1 files (.s1p): the reflection of the simulated antenna written for
// VNA software, and a VNA's measured file read as VNA programs export it.
#pragma once

#include <complex>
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

/// Reads a .s1p file: the option line "# [HZ|KHZ|MHZ|GHZ] [S] [DB|MA|RI] [R n]" (any case,
/// any order, GHZ S MA R 50 where one is missing; only the first counts), "!" comments, one
/// point a line (frequency and S11 as two numbers), frequencies rising. Throws
/// TouchstoneError naming the first line that is wrong.
Reflections readTouchstone(std::string_view text);

/// Reads the file at `path`; a file that cannot be read or is refused throws a
/// std::runtime_error naming the file (and the line).
Reflections readTouchstoneFile(const std::string& path);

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
