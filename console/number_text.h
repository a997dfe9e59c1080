// The texts of numbers: on screen, in data set files and in typed answers.
// All four conversions are pure, work from the exact binary value they receive and never fail.
#pragma once

#include <string>
#include <string_view>

namespace lpda {

/// A sign position (blank or "-"), at most seven significant digits without a 0 before the
/// point, exponent form beyond that, one trailing blank: 0.5 -> " .5 ", -3 -> "-3 ".
std::string plainNumberText(float value);

/// The value in a mask of "#" digit positions and at most one "."; characters before the
/// field are copied; a field too narrow is widened and marked with "%".
/// "####.##" with 2.675f -> "   2.67", ".####" with 0.0756f -> ".0756".
std::string formatNumber(std::string_view mask, float value);

/// The number at the start of a typed line, rounded to binary32; 0 when there is none.
/// Magnitudes beyond binary32 give the largest finite binary32 of that sign.
float numberFromLine(std::string_view line);

/// The text item at the start of a typed line: quoted, or up to the first comma.
std::string textFromLine(std::string_view line);

/// The largest whole number not greater than the value (-2.5 gives -3).
double roundDown(double value);

}  // namespace lpda
