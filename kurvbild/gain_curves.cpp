#include "kurvbild/gain_curves.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace kurvbild {
namespace {

constexpr double kBandSigmaAtLeftFrame = 0.187;
constexpr double kBandSigmaAtRightFrame = 0.139;

// Sampling every quarter pixel in y keeps consecutive samples at most a few pixels apart even
// where a curve runs flat; the line between them closes the rest.
constexpr double kSigmaStep = 0.25 / kPixelsPerFactor;

ChartPoint onBand(double tau) {
    return {tau, bandSigmaAt(tau)};
}

// A row of the chart's table: lower end, τ at σ 0.10 where the curve reaches it below the band,
// the rightmost point's τ, τ at σ 0.20 and the upper end. The rightmost point sits on the
// band's centre line: that is where the chart is read, and the table's σ for it is only the
// band's height at that τ read to the nearest few thousandths.
GainCurve fromTable(double gainDbd, ChartPoint lowerEnd, double tauAtSigma010, double rightmostTau,
                    double tauAtSigma020, ChartPoint upperEnd) {
    GainCurve curve{gainDbd, {lowerEnd}, onBand(rightmostTau)};
    if (tauAtSigma010 > 0) {
        curve.points.push_back({tauAtSigma010, 0.10});
    }
    curve.points.push_back(curve.rightmost);
    curve.points.push_back({tauAtSigma020, 0.20});
    curve.points.push_back(upperEnd);
    return curve;
}

constexpr double kNotReached = 0;

std::vector<GainCurve> makeCurves() {
    std::vector<GainCurve> curves = {
        fromTable(12, {0.994, 0.168}, kNotReached, 0.988, 0.992, {0.993, 0.202}),
        fromTable(11, {0.990, 0.154}, kNotReached, 0.979, 0.985, {0.990, 0.210}),
        fromTable(10.5, {0.992, 0.143}, kNotReached, 0.970, 0.978, {0.988, 0.217}),
        fromTable(10, {0.983, 0.139}, kNotReached, 0.960, 0.970, {0.980, 0.22}),
        fromTable(9.5, {0.991, 0.110}, kNotReached, 0.950, 0.960, {0.970, 0.22}),
        fromTable(9, {0.990, 0.090}, 0.984, 0.940, 0.950, {0.962, 0.22}),
        fromTable(8.5, {0.993, 0.060}, 0.970, 0.928, 0.942, {0.954, 0.22}),
        fromTable(8, {0.980, 0.050}, 0.958, 0.912, 0.931, {0.944, 0.22}),
        fromTable(7.5, {0.960, 0.054}, 0.938, 0.890, 0.918, {0.931, 0.22}),
        fromTable(7, {0.936, 0.050}, 0.914, 0.861, 0.900, {0.917, 0.22}),
        fromTable(6.5, {0.914, 0.050}, 0.884, 0.819, 0.876, {0.896, 0.22}),
        fromTable(6, {0.890, 0.050}, 0.839, 0.780, 0.847, {0.870, 0.22}),
    };
    // The 5.5 curve leaves through the right frame at σ 0.090 and comes back at σ 0.180; its
    // hidden rightmost point lies on the band continued, far enough out for a round C between
    // the two crossings (the curves' turning points step about 0.04 in τ per half dBd).
    const ChartPoint hidden = onBand(0.72);
    curves.push_back(GainCurve{5.5,
                               {{0.860, 0.050},
                                {0.805, 0.080},
                                {0.770, 0.090},
                                hidden,
                                {0.770, 0.180},
                                {0.815, 0.200},
                                {0.844, 0.22}},
                               hidden});
    return curves;
}

PixelPoint pixelAt(double tau, double sigma) {
    return {static_cast<int>(std::lround(xForTau(tau))),
            static_cast<int>(std::lround(yForSigma(sigma)))};
}

bool insideFrame(PixelPoint p) {
    return kPlotFrame.contains(p.x, p.y);
}

// Appends the pixels of the straight step from the path's last pixel to `to` (Bresenham),
// starting a new piece where the step comes back into the frame.
void stepTo(std::vector<std::vector<PixelPoint>>& pieces, PixelPoint from, PixelPoint to,
            bool& open) {
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    PixelPoint p = from;
    while (p != to) {
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.y += sy;
        }
        if (!insideFrame(p)) {
            open = false;
            continue;
        }
        if (!open) {
            pieces.emplace_back();
            open = true;
        }
        pieces.back().push_back(p);
    }
}

}  // namespace

double bandSigmaAt(double tau) {
    return kBandSigmaAtLeftFrame +
           (kBandSigmaAtRightFrame - kBandSigmaAtLeftFrame) * (1.00 - tau) / (1.00 - 0.77);
}

const std::vector<GainCurve>& gainCurves() {
    static const std::vector<GainCurve> curves = makeCurves();
    return curves;
}

MonotoneCubic tauOverSigma(const GainCurve& curve) {
    std::vector<double> sigmas;
    std::vector<double> taus;
    for (const ChartPoint& point : curve.points) {
        sigmas.push_back(point.sigma);
        taus.push_back(point.tau);
    }
    return MonotoneCubic(std::move(sigmas), std::move(taus));
}

std::vector<std::vector<PixelPoint>> curvePieces(const GainCurve& curve) {
    const MonotoneCubic tauAt = tauOverSigma(curve);
    std::vector<std::vector<PixelPoint>> pieces;
    const double lowest = tauAt.firstX();
    const double highest = tauAt.lastX();
    PixelPoint last = pixelAt(tauAt(lowest), lowest);
    bool open = insideFrame(last);
    if (open) {
        pieces.push_back({last});
    }
    const auto steps = static_cast<long>(std::ceil((highest - lowest) / kSigmaStep));
    for (long i = 1; i <= steps; ++i) {
        const double sigma = i == steps ? highest : lowest + static_cast<double>(i) * kSigmaStep;
        const PixelPoint next = pixelAt(tauAt(sigma), sigma);
        if (next != last) {
            stepTo(pieces, last, next, open);
            last = next;
        }
    }
    return pieces;
}

}  // namespace kurvbild
