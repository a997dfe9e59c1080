// The feeder an LPDA's two booms make: the centre spacing of two round tubes or two square
// tubes that gives a line of a given impedance, and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lpda::nec {

enum class BoomShape { round, square };

struct Boom {
    BoomShape shape = BoomShape::round;
    double widthMm = 0;  // the tube's diameter, or the square tube's side
};

std::string boomShapeName(BoomShape shape);

/// "round:25" or "square:40" (mm); nothing for any other text or a width that is not a
/// positive finite number.
std::optional<Boom> boomFromText(std::string_view text);

/// The centre spacing of the two booms that makes a line of `lineOhm`; NaN where no spacing
/// within the relation's range gives it.
///   round, diameter d:  D = d cosh(Z0 / 119.9), the exact relation of two round conductors
///   square, side w:     a 2-D field solution of two square tubes side by side (charge on
///                       the tubes' faces, solved by the method of moments), tabulated over
///                       ln(D/w - 1) and read by cubic interpolation: within 0.03 % from
///                       D/w = squareSpacingRange().low to .high
double boomCentreSpacingMm(const Boom& boom, double lineOhm);

/// The impedance of the line two booms make at this centre spacing (the same relations the
/// other way round); NaN where the relation has no value (tubes inside each other, or a
/// square tubes' spacing outside the table).
double boomLineOhm(const Boom& boom, double centreSpacingMm);

/// Where the square tubes' table holds: centre spacing over side, and the impedances there.
struct SquareRange {
    double lowRatio = 0;
    double highRatio = 0;
    double lowOhm = 0;
    double highOhm = 0;
};
SquareRange squareSpacingRange();

}  // namespace lpda::nec
