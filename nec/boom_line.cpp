/*
 * Parses a boom description such as "round:25" and converts between the impedance of a two-boom
 * line and the centre spacing of the booms. The two conversions share the constants below and are
 * inverses of each other, so a change to one formula has to be made in the other too. The width
 * only scales the result: impedance depends on spacing divided by width.
 */
#include "nec/boom_line.h"

#include <charconv>
#include <cmath>

namespace lpda::nec {

namespace {

// Two round conductors: Z0 = (eta0 / pi) acosh(D / d), eta0 / pi = 119.9 ohm.
constexpr double roundOhm = 119.9;
// Two square conductors side by side, fitted over their usual spacings.
constexpr double squareOffset = 0.53977;
constexpr double squareScale = 0.40405;
constexpr double squarePerOhm = 0.0095046;

}  // namespace

std::string boomShapeName(BoomShape shape) {
    return shape == BoomShape::square ? "square" : "round";
}

std::optional<Boom> boomFromText(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view shape = text.substr(0, colon);
    const std::string_view width = text.substr(colon + 1);
    Boom boom;
    if (shape == "round") {
        boom.shape = BoomShape::round;
    } else if (shape == "square") {
        boom.shape = BoomShape::square;
    } else {
        return std::nullopt;
    }
    // from_chars takes no leading blank or plus sign, and the end check refuses trailing text such
    // as "25mm". The fixed format still reads "inf" and "nan", which the last two tests turn away.
    const auto [end, error] = std::from_chars(width.data(), width.data() + width.size(),
                                              boom.widthMm, std::chars_format::fixed);
    if (error != std::errc{} || end != width.data() + width.size() || !(boom.widthMm > 0) ||
        !std::isfinite(boom.widthMm)) {
        return std::nullopt;
    }
    return boom;
}

double boomCentreSpacingMm(const Boom& boom, double lineOhm) {
    if (boom.shape == BoomShape::round) {
        return boom.widthMm * std::cosh(lineOhm / roundOhm);
    }
    // A 40 mm side at 100 ohm: 40 * (0.40405 * 2.587 + 0.53977), about 63.4 mm.
    return boom.widthMm * (squareScale * std::exp(squarePerOhm * lineOhm) + squareOffset);
}

double boomLineOhm(const Boom& boom, double centreSpacingMm) {
    const double ratio = centreSpacingMm / boom.widthMm;
    if (boom.shape == BoomShape::round) {
        return ratio >= 1 ? roundOhm * std::acosh(ratio) : NAN;
    }
    return ratio > squareOffset ? std::log((ratio - squareOffset) / squareScale) / squarePerOhm
                                : NAN;
}

}  // namespace lpda::nec
