#include "nec/boom_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace lpda::nec {

namespace {

// Two round conductors: Z0 = (eta0 / pi) acosh(D / d), eta0 / pi = 119.9 ohm.
constexpr double roundOhm = 119.9;
// Two square conductors side by side: the line's impedance in air from a 2-D field solution
// (uniform charge on 400 panels over the two tubes' faces, finer towards the corners) at
// x = ln(D/w - 1) from ln(0.02) to ln(39) in 32 equal steps. The first node only shapes the
// curve of the second interval: the table is read from the second node on.
constexpr double squareFirstX = -3.912023005428146;  // ln(0.02)
constexpr double squareLastX = 3.6635616461296463;   // ln(39)
constexpr double squareTableOhm[] = {
    6.9660,   8.6821,   10.7870,  13.3539,  16.4637,  20.2039,  24.6662,  29.9441,  36.1294,
    43.3090,  51.5618,  60.9561,  71.5481,  83.3809,  96.4843,  110.8740, 126.5509, 143.4993,
    161.6876, 181.0694, 201.5850, 223.1636, 245.7243, 269.1775, 293.4284, 318.3803, 343.9381,
    370.0122, 396.5205, 423.3896, 450.5559, 477.9650, 505.5709};
constexpr int squareNodes = static_cast<int>(std::size(squareTableOhm));
constexpr double squareStep = (squareLastX - squareFirstX) / (squareNodes - 1);

/// The table's impedance at x = ln(D/w - 1), by Catmull-Rom between its nodes; NaN outside
/// the nodes it is read between.
double squareOhmAt(double x) {
    const double position = (x - squareFirstX) / squareStep;
    if (!(position >= 1 - 1e-12) || !(position <= squareNodes - 1 + 1e-12)) {
        return NAN;
    }
    const int node = std::clamp(static_cast<int>(position), 1, squareNodes - 2);
    const double t = position - node;
    const double p0 = squareTableOhm[node - 1];
    const double p1 = squareTableOhm[node];
    const double p2 = squareTableOhm[node + 1];
    const double p3 = node + 2 < squareNodes ? squareTableOhm[node + 2] : 2 * p2 - p1;
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

}  // namespace

SquareRange squareSpacingRange() {
    return {1 + std::exp(squareFirstX + squareStep), 1 + std::exp(squareLastX), squareTableOhm[1],
            squareTableOhm[squareNodes - 1]};
}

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
    // The table rises with the spacing: bisection on x.
    const SquareRange range = squareSpacingRange();
    if (!(lineOhm >= range.lowOhm) || !(lineOhm <= range.highOhm)) {
        return NAN;
    }
    double low = squareFirstX + squareStep;
    double high = squareLastX;
    for (int step = 0; step < 100 && high - low > 1e-13; ++step) {
        const double middle = (low + high) / 2;
        (squareOhmAt(middle) < lineOhm ? low : high) = middle;
    }
    return boom.widthMm * (1 + std::exp((low + high) / 2));
}

double boomLineOhm(const Boom& boom, double centreSpacingMm) {
    const double ratio = centreSpacingMm / boom.widthMm;
    if (boom.shape == BoomShape::round) {
        return ratio >= 1 ? roundOhm * std::acosh(ratio) : NAN;
    }
    return ratio > 1 ? squareOhmAt(std::log(ratio - 1)) : NAN;
}

}  // namespace lpda::nec
