// The booms' line against a 2-D field solution written here: uniform charge on the straight
// panels of the two tubes' outlines (the method of moments), +1 V on one tube, -1 V on its
// mirror image. Its round tubes meet the exact Z0 = (eta0 / pi) acosh(D / d); its square tubes
// are the reference of lpda's square-boom relation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "nec/boom_line.h"

namespace lpda::testing {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double eta0 = 376.730313668;  // ohm, free space

struct Panel {
    double ax, ay, bx, by;
};

/// The integral of ln|p - r| over the panel, r from a to b: with u along the panel from a and
/// v across it, F(L - u) - F(-u), F(x) = x ln(x^2 + v^2) / 2 - x + v atan(x / v).
double logIntegral(const Panel& panel, double px, double py) {
    const double length = std::hypot(panel.bx - panel.ax, panel.by - panel.ay);
    const double tx = (panel.bx - panel.ax) / length;
    const double ty = (panel.by - panel.ay) / length;
    const double u = (px - panel.ax) * tx + (py - panel.ay) * ty;
    const double v = std::fabs((px - panel.ax) * ty - (py - panel.ay) * tx);
    const auto f = [v](double x) {
        if (v < 1e-15) {
            return x == 0 ? 0.0 : x * std::log(std::fabs(x)) - x;
        }
        return 0.5 * x * std::log(x * x + v * v) - x + v * std::atan(x / v);
    };
    return f(length - u) - f(-u);
}

/// The impedance of the line the tube outlined by `panels` (right of the middle) makes with
/// its mirror image: the panels' charges that hold +1 V at every panel's middle, then
/// Z0 = 1 / (c C) with C = Q / 2 V.
double lineOhm(const std::vector<Panel>& panels) {
    const std::size_t n = panels.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 1.0));
    for (std::size_t i = 0; i < n; ++i) {
        const double px = (panels[i].ax + panels[i].bx) / 2;
        const double py = (panels[i].ay + panels[i].by) / 2;
        for (std::size_t j = 0; j < n; ++j) {
            const Panel mirror{-panels[j].ax, panels[j].ay, -panels[j].bx, panels[j].by};
            a[i][j] = -(logIntegral(panels[j], px, py) - logIntegral(mirror, px, py)) / (2 * pi);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {  // Gauss-Jordan with partial pivoting
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            pivot = std::fabs(a[i][k]) > std::fabs(a[pivot][k]) ? i : pivot;
        }
        std::swap(a[k], a[pivot]);
        for (std::size_t i = 0; i < n; ++i) {
            if (i != k) {
                const double factor = a[i][k] / a[k][k];
                for (std::size_t j = k; j <= n; ++j) {
                    a[i][j] -= factor * a[k][j];
                }
            }
        }
    }
    double charge = 0;  // over epsilon0
    for (std::size_t j = 0; j < n; ++j) {
        charge += a[j][n] / a[j][j] *
                  std::hypot(panels[j].bx - panels[j].ax, panels[j].by - panels[j].ay);
    }
    return 2 * eta0 / charge;
}

/// A square of side 1 centred at (centre, 0), panels finer towards the corners.
std::vector<Panel> square(double centre, int perSide) {
    const double corners[5][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    std::vector<Panel> panels;
    for (int side = 0; side < 4; ++side) {
        const auto at = [&](int k) {
            const double s = (1 - std::cos(pi * k / perSide)) / 2;
            return std::pair{
                centre + (corners[side][0] + s * (corners[side + 1][0] - corners[side][0])) / 2,
                (corners[side][1] + s * (corners[side + 1][1] - corners[side][1])) / 2};
        };
        for (int k = 0; k < perSide; ++k) {
            panels.push_back({at(k).first, at(k).second, at(k + 1).first, at(k + 1).second});
        }
    }
    return panels;
}

/// A circle of diameter 1 centred at (centre, 0): a polygon of the circle's area.
std::vector<Panel> circle(double centre, int count) {
    const double r = 0.5 * std::sqrt(2 * pi / count / std::sin(2 * pi / count));
    std::vector<Panel> panels;
    for (int k = 0; k < count; ++k) {
        const double a0 = 2 * pi * k / count;
        const double a1 = 2 * pi * (k + 1) / count;
        panels.push_back({centre + r * std::cos(a0), r * std::sin(a0), centre + r * std::cos(a1),
                          r * std::sin(a1)});
    }
    return panels;
}

TEST(BoomLineField, TheFieldSolutionMeetsTheExactRoundLine) {
    for (const double ratio : {1.1, 1.5, 3.0, 10.0}) {
        const double exact = eta0 / pi * std::acosh(ratio);
        EXPECT_NEAR(lineOhm(circle(ratio / 2, 300)), exact, 2e-4 * exact) << ratio;
        // lpda's round booms: the same relation, 119.9 ohm for eta0 / pi.
        EXPECT_NEAR(nec::boomLineOhm({nec::BoomShape::round, 20}, 20 * ratio), exact, 2e-4 * exact)
            << ratio;
    }
}

TEST(BoomLineField, SquareBoomsWithinOnePercentOfTheFieldSolution) {
    // From nearly touching to a wide line: 1.2268 sides is what the former fit gave for a
    // 55.8 ohm feeder (53.9 ohm in the field).
    const nec::Boom boom{nec::BoomShape::square, 15};
    for (const double ratio : {1.05, 1.2268, 1.5, 2.5, 6.0, 20.0}) {
        const double field = lineOhm(square(ratio / 2, 60));
        const double lpda = nec::boomLineOhm(boom, 15 * ratio);
        EXPECT_NEAR(lpda, field, 0.01 * field) << ratio << " sides apart";
        EXPECT_NEAR(nec::boomCentreSpacingMm(boom, field), 15 * ratio, 0.01 * 15 * ratio)
            << ratio << " sides apart";
    }
    // Outside the table the relation has no value, and no spacing is given.
    const nec::SquareRange range = nec::squareSpacingRange();
    EXPECT_TRUE(std::isnan(nec::boomLineOhm(boom, 15 * 1.01)));
    EXPECT_TRUE(std::isnan(nec::boomLineOhm(boom, 15 * 41)));
    EXPECT_TRUE(std::isnan(nec::boomCentreSpacingMm(boom, range.lowOhm * 0.99)));
    EXPECT_TRUE(std::isnan(nec::boomCentreSpacingMm(boom, range.highOhm * 1.01)));
    EXPECT_LT(range.lowOhm, 10);
    EXPECT_GT(range.highOhm, 500);
}

}  // namespace
}  // namespace lpda::testing
