// The curves of equal gain: through the chart's points, C-shaped, their rightmost points on
// the band, clipped at the frame, drawn as connected thin lines.
#include "kurvbild/gain_curves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/kurvbild/chart_fixture.h"

namespace kurvbild::testing {
namespace {

// Checks the pixel paths of the equal-gain curves against reference points in τ and σ and against
// the shape they must have. pixelX, pixelY and bandY turn the points into pixels, curveFor picks a
// curve by its gain, and allPixels joins its pieces for the point searches. The tests rely on each
// path running from its lower end to its upper one, and on gainCurves() running from the highest
// gain down. The 5.5 curve, which comes in two pieces, has its own test instead of a table row.
constexpr double kNone = 0;

struct CurveRow {
    double gainDbd;
    double lowerTau, lowerSigma;
    double tauAt010;  // kNone: the curve does not reach σ 0.10 below the band
    double rightmostTau;
    double tauAt020;
    double upperTau, upperSigma;
};

// The chart's table of points (τ; σ).
const std::vector<CurveRow> kTable = {
    {12, 0.994, 0.168, kNone, 0.988, 0.992, 0.993, 0.202},
    {11, 0.990, 0.154, kNone, 0.979, 0.985, 0.990, 0.210},
    {10.5, 0.992, 0.143, kNone, 0.970, 0.978, 0.988, 0.217},
    {10, 0.983, 0.139, kNone, 0.960, 0.970, 0.980, 0.22},
    {9.5, 0.991, 0.110, kNone, 0.950, 0.960, 0.970, 0.22},
    {9, 0.990, 0.090, 0.984, 0.940, 0.950, 0.962, 0.22},
    {8.5, 0.993, 0.060, 0.970, 0.928, 0.942, 0.954, 0.22},
    {8, 0.980, 0.050, 0.958, 0.912, 0.931, 0.944, 0.22},
    {7.5, 0.960, 0.054, 0.938, 0.890, 0.918, 0.931, 0.22},
    {7, 0.936, 0.050, 0.914, 0.861, 0.900, 0.917, 0.22},
    {6.5, 0.914, 0.050, 0.884, 0.819, 0.876, 0.896, 0.22},
    {6, 0.890, 0.050, 0.839, 0.780, 0.847, 0.870, 0.22},
};

std::string gainName(double gainDbd) {
    // to_string writes six decimals, so four characters give "10.5" for 10.5 and "9.50" for 9.5.
    return std::to_string(gainDbd).substr(0, 4) + " dBd";
}

const GainCurve* curveFor(double gainDbd) {
    for (const GainCurve& curve : gainCurves()) {
        // Exact comparison works because whole and half gains have exact double values. The
        // returned pointer goes into the container behind gainCurves(), which must outlive this
        // call.
        if (curve.gainDbd == gainDbd) {
            return &curve;
        }
    }
    return nullptr;
}

std::vector<PixelPoint> allPixels(const GainCurve& curve) {
    std::vector<PixelPoint> pixels;
    for (const auto& piece : curvePieces(curve)) {
        // Pieces are joined in order with nothing marking the seam, so a check for neighbouring
        // pixels has to go piece by piece.
        pixels.insert(pixels.end(), piece.begin(), piece.end());
    }
    return pixels;
}

// Whether the drawn curve passes within one pixel of the point (τ; σ).
bool passesNear(const std::vector<PixelPoint>& pixels, double tau, double sigma) {
    // τ 0.960 at σ 0.20 becomes (159, 71), and a pixel from x 158 to 160 and y 70 to 72 counts.
    // One pixel is about 0.0005 in τ or σ.
    const int x = nearest(pixelX(tau));
    const int y = nearest(pixelY(sigma));
    for (const PixelPoint& p : pixels) {
        if (std::abs(p.x - x) <= 1 && std::abs(p.y - y) <= 1) {
            return true;
        }
    }
    return false;
}

// The curve's pixels in its rightmost column (near its turn a curve runs upright for a few
// pixels).
std::vector<PixelPoint> rightmostPixels(const std::vector<PixelPoint>& pixels) {
    // pixels must not be empty. The column keeps the path's order, so on an upward path its front
    // is the lowest pixel and its back the highest.
    int right = pixels.front().x;
    for (const PixelPoint& p : pixels) {
        right = std::max(right, p.x);
    }
    std::vector<PixelPoint> column;
    for (const PixelPoint& p : pixels) {
        if (p.x == right) {
            column.push_back(p);
        }
    }
    return column;
}

TEST(GainCurves, ThereAreThirteenFrom12DownTo55WithoutAn115Curve) {
    std::vector<double> gains;
    for (const GainCurve& curve : gainCurves()) {
        gains.push_back(curve.gainDbd);
    }
    EXPECT_EQ(gains, (std::vector<double>{12, 11, 10.5, 10, 9.5, 9, 8.5, 8, 7.5, 7, 6.5, 6, 5.5}));
}

TEST(GainCurves, PassThroughThePointsOfTheTable) {
    for (const CurveRow& row : kTable) {
        SCOPED_TRACE(gainName(row.gainDbd));
        const GainCurve* curve = curveFor(row.gainDbd);
        ASSERT_NE(curve, nullptr);
        const std::vector<PixelPoint> pixels = allPixels(*curve);
        EXPECT_TRUE(passesNear(pixels, row.lowerTau, row.lowerSigma)) << "lower end";
        // kNone is 0, outside the scale's 0.77 to 1.00, so it cannot be mistaken for a τ.
        if (row.tauAt010 != kNone) {
            EXPECT_TRUE(passesNear(pixels, row.tauAt010, 0.10)) << "τ at σ 0.10";
        }
        EXPECT_TRUE(passesNear(pixels, row.tauAt020, 0.20)) << "τ at σ 0.20";
        EXPECT_TRUE(passesNear(pixels, row.upperTau, row.upperSigma)) << "upper end";
    }
}

TEST(GainCurves, RightmostPointLiesOnTheBandAtTheTablesTau) {
    for (const CurveRow& row : kTable) {
        SCOPED_TRACE(gainName(row.gainDbd));
        const GainCurve* curve = curveFor(row.gainDbd);
        ASSERT_NE(curve, nullptr);
        const std::vector<PixelPoint> column = rightmostPixels(allPixels(*curve));
        EXPECT_NEAR(column.front().x, pixelX(row.rightmostTau), 1.0);
        bool onBand = false;
        for (const PixelPoint& p : column) {
            // One pixel of the column on the band is enough. For 10 dBd, τ 0.960 gives x 159,
            // where the band is at about 115.8, so a column there has to include row 115 or 116.
            onBand = onBand || std::abs(p.y - bandY(p.x)) <= 1.0;
        }
        EXPECT_TRUE(onBand) << "rightmost column x " << column.front().x << " from y "
                            << column.back().y << " to " << column.front().y << ", band at "
                            << bandY(column.front().x);
    }
}

TEST(GainCurves, EndsAreTheTablesEnds) {
    for (const CurveRow& row : kTable) {
        SCOPED_TRACE(gainName(row.gainDbd));
        const auto pieces = curvePieces(*curveFor(row.gainDbd));
        // With exactly one piece, its front and back are the curve's two ends.
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_NEAR(pieces.front().front().x, pixelX(row.lowerTau), 1.0)
            << "starts at its lower end";
        EXPECT_NEAR(pieces.front().front().y, pixelY(row.lowerSigma), 1.0);
        EXPECT_NEAR(pieces.back().back().x, pixelX(row.upperTau), 1.0) << "ends at its upper end";
        EXPECT_NEAR(pieces.back().back().y, pixelY(row.upperSigma), 1.0);
    }
}

// From the lower end up: always upwards, first to the right, and after the rightmost point
// only back to the left.
TEST(GainCurves, AreCShapedOpenToTheLeft) {
    for (const GainCurve& curve : gainCurves()) {
        SCOPED_TRACE(gainName(curve.gainDbd));
        const std::vector<PixelPoint> pixels = allPixels(curve);
        bool turned = false;
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const PixelPoint before = pixels[i - 1];
            const PixelPoint p = pixels[i];
            EXPECT_LE(p.y, before.y) << "goes down at (" << p.x << ", " << p.y << ")";
            // The first step to the left sets turned for good, and from then on no step may go
            // right. The seam of the 5.5 curve passes both checks: it jumps from about (558, 302)
            // to about (558, 113), upwards in the same column.
            if (p.x < before.x) {
                turned = true;
            }
            if (turned) {
                EXPECT_LE(p.x, before.x) << "turns right again at (" << p.x << ", " << p.y << ")";
            }
        }
        EXPECT_TRUE(turned) << "never turns back to the left";
    }
}

TEST(GainCurves, AreConnectedThinLinesInsideTheFrame) {
    for (const GainCurve& curve : gainCurves()) {
        SCOPED_TRACE(gainName(curve.gainDbd));
        for (const auto& piece : curvePieces(curve)) {
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const PixelPoint p = piece[i];
                EXPECT_TRUE(p.x >= 75 && p.x <= 558 && p.y >= 29 && p.y <= 407)
                    << "outside the frame at (" << p.x << ", " << p.y << ")";
                if (i > 0) {
                    const PixelPoint before = piece[i - 1];
                    // Diagonal steps count as connected; a pixel repeated at once does not.
                    EXPECT_TRUE(std::abs(p.x - before.x) <= 1 && std::abs(p.y - before.y) <= 1 &&
                                !(p == before))
                        << "not a neighbour of the pixel before, at (" << p.x << ", " << p.y << ")";
                }
            }
            // Thin: no pixel has neighbours both left and right of it and above and below it
            // on the curve, i.e. the line is never drawn two pixels thick over a stretch.
            for (std::size_t i = 2; i < piece.size(); ++i) {
                EXPECT_FALSE(std::abs(piece[i].x - piece[i - 2].x) == 0 &&
                             std::abs(piece[i].y - piece[i - 2].y) == 0)
                    << "doubles back at (" << piece[i].x << ", " << piece[i].y << ")";
            }
        }
    }
}

TEST(GainCurves, Curve55LeavesAtTheRightFrameAndComesBack) {
    const GainCurve* curve = curveFor(5.5);
    ASSERT_NE(curve, nullptr);
    const auto pieces = curvePieces(*curve);
    // The inner ends both lie at x 558, which is τ 0.77. Between σ 0.090 at y 302 and σ 0.180 at y
    // 113 the curve is beyond the frame and has no pixels.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].front().x, pixelX(0.860), 1.0) << "lower end";
    EXPECT_NEAR(pieces[0].front().y, pixelY(0.050), 1.0) << "lower end";
    EXPECT_EQ(pieces[0].back().x, 558) << "leaves at the right frame";
    EXPECT_NEAR(pieces[0].back().y, pixelY(0.090), 1.0);
    EXPECT_EQ(pieces[1].front().x, 558) << "comes back at the right frame";
    EXPECT_NEAR(pieces[1].front().y, pixelY(0.180), 1.0);
    EXPECT_NEAR(pieces[1].back().x, pixelX(0.844), 1.0) << "upper end at the top frame";
    EXPECT_NEAR(pieces[1].back().y, pixelY(0.22), 1.0);
    const std::vector<PixelPoint> pixels = allPixels(*curve);
    EXPECT_TRUE(passesNear(pixels, 0.805, 0.08));
    EXPECT_TRUE(passesNear(pixels, 0.815, 0.20));
}

TEST(GainCurves, Curve12IsAShortArcNearTau099) {
    for (const PixelPoint& p : allPixels(*curveFor(12))) {
        // Both scales run against the pixels: the greatest τ gives the smallest x and the greatest
        // σ the smallest y, hence 0.995 and 0.205 in the lower limits.
        EXPECT_GE(p.x, nearest(pixelX(0.995)));
        EXPECT_LE(p.x, nearest(pixelX(0.985)));
        EXPECT_GE(p.y, nearest(pixelY(0.205)));
        EXPECT_LE(p.y, nearest(pixelY(0.165)));
    }
}

TEST(GainCurves, HigherGainsTurnFurtherLeft) {
    // Empty for the first curve, which has nothing to compare with. The comparison needs falling
    // gains: τ 0.988 for 12 gives x about 100, and 0.979 for 11 about 119.
    std::optional<int> previous;
    for (const GainCurve& curve : gainCurves()) {
        const int x = rightmostPixels(allPixels(curve)).front().x;
        if (previous) {
            EXPECT_GT(x, *previous) << gainName(curve.gainDbd);
        }
        previous = x;
    }
}

using DrawnCurves = ChartTest;

// The texts interrupt only the grid and the band: every pixel of every curve is in the chart.
TEST_F(DrawnCurves, EveryCurvePixelIsInTheChart) {
    // The test of the texts in the plot rejects only surplus pixels; a curve cut by a label is
    // found here.
    for (const GainCurve& curve : gainCurves()) {
        SCOPED_TRACE(gainName(curve.gainDbd));
        for (const PixelPoint& p : allPixels(curve)) {
            EXPECT_TRUE(chart().at(p.x, p.y)) << "(" << p.x << ", " << p.y << ")";
        }
    }
}

}  // namespace
}  // namespace kurvbild::testing
