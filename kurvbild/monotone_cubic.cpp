/*
 * The constructor checks the knots and fixes one slope per knot; evaluation then finds the piece
 * around x and blends its two end values and end slopes. Nothing changes after construction, so
 * calls may come in any order.
 */
#include "kurvbild/monotone_cubic.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace kurvbild {
namespace {

bool sameSign(double a, double b) {
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

// The three-point end slope, kept from pointing against its own secant and from
// overshooting where the data turn right after the end.
double endSlope(double h0, double h1, double secant0, double secant1) {
    // With widths 1 and secants 1 and -5 this gives 4, which the turn check below cuts to 3.
    double slope = ((2 * h0 + h1) * secant0 - h0 * secant1) / (h0 + h1);
    if (!sameSign(slope, secant0)) {
        return 0;
    }
    if (!sameSign(secant0, secant1) && std::abs(slope) > 3 * std::abs(secant0)) {
        return 3 * secant0;
    }
    return slope;
}

}  // namespace

MonotoneCubic::MonotoneCubic(std::vector<double> xs, std::vector<double> ys)
    : xs_(std::move(xs)), ys_(std::move(ys)) {
    const std::size_t n = xs_.size();
    // Must come before the vectors sized n - 1, which would wrap around for n = 0.
    if (n < 2 || ys_.size() != n) {
        throw std::invalid_argument("a cubic needs at least two points, as many x as y");
    }
    std::vector<double> widths(n - 1);
    std::vector<double> secants(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        widths[i] = xs_[i + 1] - xs_[i];
        // Written as a negation so that NaN is rejected too.
        if (!(widths[i] > 0)) {
            throw std::invalid_argument("the x of a cubic's points must increase");
        }
        secants[i] = (ys_[i + 1] - ys_[i]) / widths[i];
    }
    slopes_.assign(n, 0.0);
    // Two points have one secant, and endSlope needs two; equal slopes give a straight line.
    if (n == 2) {
        slopes_[0] = slopes_[1] = secants[0];
        return;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Where the secants differ in sign or one is zero, the slope stays 0, which also avoids
        // dividing by zero. Widths 1 with secants 1 and 3 give 6 / (3 + 1) = 1.5.
        if (sameSign(secants[i - 1], secants[i])) {
            const double w1 = 2 * widths[i] + widths[i - 1];
            const double w2 = widths[i] + 2 * widths[i - 1];
            slopes_[i] = (w1 + w2) / (w1 / secants[i - 1] + w2 / secants[i]);
        }
    }
    slopes_[0] = endSlope(widths[0], widths[1], secants[0], secants[1]);
    // Mirrored: the outermost piece goes first, then its inner neighbour.
    slopes_[n - 1] = endSlope(widths[n - 2], widths[n - 3], secants[n - 2], secants[n - 3]);
}

std::size_t MonotoneCubic::pieceFor(double x) const {
    const auto upper = std::upper_bound(xs_.begin(), xs_.end(), x);
    const auto index = static_cast<std::size_t>(std::distance(xs_.begin(), upper));
    // For knots 0, 1, 2: x = 1 gives piece 1, x = 2 is clamped back to piece 1, and x = -1 to
    // piece 0.
    return std::clamp<std::size_t>(index, 1, xs_.size() - 1) - 1;
}

double MonotoneCubic::operator()(double x) const {
    const std::size_t i = pieceFor(x);
    const double h = xs_[i + 1] - xs_[i];
    const double t = (x - xs_[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Slopes are per unit of x while t runs from 0 to 1, hence the factor h.
    return (2 * t3 - 3 * t2 + 1) * ys_[i] + (t3 - 2 * t2 + t) * h * slopes_[i] +
           (-2 * t3 + 3 * t2) * ys_[i + 1] + (t3 - t2) * h * slopes_[i + 1];
}

double MonotoneCubic::slope(double x) const {
    const std::size_t i = pieceFor(x);
    const double h = xs_[i + 1] - xs_[i];
    const double t = (x - xs_[i]) / h;
    const double t2 = t * t;
    // The derivative by t divided by h, which cancels the h on the slope terms.
    return ((6 * t2 - 6 * t) * ys_[i] + (-6 * t2 + 6 * t) * ys_[i + 1]) / h +
           (3 * t2 - 4 * t + 1) * slopes_[i] + (3 * t2 - 2 * t) * slopes_[i + 1];
}

}  // namespace kurvbild
