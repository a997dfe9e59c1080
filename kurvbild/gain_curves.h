// The chart's coordinates and its curves of equal gain.
//
// τ, the element shortening factor, runs from 1.00 at the left frame to 0.77 at the right;
// σ, the spacing factor, from 0.04 at the bottom frame to 0.22 at the top; both 21 pixels
// per 0.01. Each curve is τ as a shape-preserving cubic of σ through its points, so it is
// C-shaped, open to the left, with its rightmost point where the optimum band crosses it.
#pragma once

#include <vector>

#include "kurvbild/chart_picture.h"
#include "kurvbild/monotone_cubic.h"

namespace kurvbild {

inline constexpr PixelBox kPlotFrame{75, 29, 558, 407};
inline constexpr double kPixelsPerFactor = 2100.0;  // 21 pixels per 0.01

constexpr double xForTau(double tau) {
    return kPlotFrame.left + kPixelsPerFactor * (1.00 - tau);
}
constexpr double yForSigma(double sigma) {
    return kPlotFrame.top + kPixelsPerFactor * (0.22 - sigma);
}

/// The optimum band's centre line: a straight line from σ 0.187 at the left frame (τ 1.00)
/// to σ 0.139 at the right frame (τ 0.77), continued beyond them.
double bandSigmaAt(double tau);

struct ChartPoint {
    double tau = 0;
    double sigma = 0;
};

struct GainCurve {
    double gainDbd = 0;
    /// The points the curve passes through, from its lower end up to its upper end.
    std::vector<ChartPoint> points;
    /// Its rightmost point, on the band (for 5.5 dBd beyond the right frame).
    ChartPoint rightmost;
};

/// The 13 curves, from 12 dBd down to 5.5 dBd.
const std::vector<GainCurve>& gainCurves();

/// τ of `curve` as a function of σ, between its lower and its upper end.
MonotoneCubic tauOverSigma(const GainCurve& curve);

struct PixelPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

/// The pixels of `curve` from its lower end to its upper end, each next to the one before it
/// (8-connected). A curve that leaves the plot and comes back falls into several pieces; the
/// parts outside the frame are dropped.
std::vector<std::vector<PixelPoint>> curvePieces(const GainCurve& curve);

}  // namespace kurvbild
