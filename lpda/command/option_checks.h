// What lpda's options accept, checked on the text given before any value is taken from it:
// numbers are decimal and finite, model values give a sound deck, file options name a file.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace lpda::cli {

/// A finite decimal number ("144", ".95", "-1.5e3"): no hexadecimal, no "inf" or "nan", none
/// beyond the range of a double.
CLI::Validator decimalNumber();

/// A finite decimal number above 0 (a limit, a length).
CLI::Validator positiveNumber();

/// A whole decimal number ("11", "+3"): no prefix of another base.
CLI::Validator decimalWholeNumber();

/// The element diameter in mm: the deck holds the wire radius to the micrometre, so a
/// diameter below 0.01 mm gives no sound radius (0.0009 mm gives 0).
inline constexpr double leastDiameterMm = 0.01;
CLI::Validator elementDiameter();

/// The SWR's reference impedance in ohm: where the reflection no longer differs from 1 in
/// double precision, every SWR reads infinite.
inline constexpr double leastReferenceOhm = 1;
inline constexpr double largestReferenceOhm = 10000;
CLI::Validator referenceImpedance();

/// The impedance at the feed point (--feed-ohm) in ohm: the SWR's reference by default, so
/// in the same range.
CLI::Validator feedImpedance();

/// A file to write: a name, and "-" (standard output) only where `standardOutput` allows it.
CLI::Validator outputFileName(bool standardOutput);

/// A data set name (NAME, --save) as dataSetNamed checks it.
CLI::Validator dataSetName();

/// The text of an argument in a message: control bytes escaped, at most about 40 characters.
std::string shownArgument(const std::string& text);

}  // namespace lpda::cli
