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

/// The centre spacing of the two booms that makes a line of `lineOhm`.
///   round, diameter d:  D = d cosh(Z0 / 119.9)
///   square, side w:     Z0 = ln((D/w - 0.53977) / 0.40405) / 0.0095046, solved for D
double boomCentreSpacingMm(const Boom& boom, double lineOhm);

/// The impedance of the line two booms make at this centre spacing (the same relations the
/// other way round); NaN where the relation has no value (tubes inside each other).
double boomLineOhm(const Boom& boom, double centreSpacingMm);

}  // namespace lpda::nec
