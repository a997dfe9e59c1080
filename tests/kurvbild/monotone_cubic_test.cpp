/*
 * Checks MonotoneCubic, a curve laid through given points, against properties rather than stored
 * curve values. A shared table of point sets feeds the tests for hitting the points, staying
 * between neighbours and having no jump in slope. Two further tests use fixed points to look at a
 * turning point and to compare the slope with the values, and the last one expects unusable input
 * to be refused by the constructor.
 */
#include "kurvbild/monotone_cubic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kurvbild {
namespace {

struct CubicCase {
    std::string name;
    std::vector<double> xs;
    std::vector<double> ys;
};

// Each set needs strictly ascending xs and as many ys, or the constructor throws before anything
// is checked.
const std::vector<CubicCase> kCases = {
    {"two points", {0, 1}, {2, 4}},
    {"rising, uneven steps", {0, 0.1, 0.5, 0.6, 2}, {0, 1, 1.2, 5, 6}},
    {"falling then rising (a curve's turn)",
     {0.05, 0.10, 0.158, 0.20, 0.22},
     {0.936, 0.914, 0.861, 0.900, 0.917}},
    {"flat stretch", {0, 1, 2, 3}, {1, 2, 2, 3}},
    {"steep then shallow", {0.05, 0.08, 0.09, 0.13, 0.18}, {0.86, 0.805, 0.77, 0.72, 0.77}},
};

TEST(MonotoneCubic, PassesThroughEveryPoint) {
    for (const CubicCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const MonotoneCubic cubic(c.xs, c.ys);
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(cubic(c.xs[i]), c.ys[i], 1e-12) << "x " << c.xs[i];
        }
    }
}

// Between two points it stays between their values: no overshoot, no wiggle.
TEST(MonotoneCubic, StaysBetweenNeighbouringPoints) {
    for (const CubicCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const MonotoneCubic cubic(c.xs, c.ys);
        for (std::size_t i = 0; i + 1 < c.xs.size(); ++i) {
            const double low = std::min(c.ys[i], c.ys[i + 1]);
            const double high = std::max(c.ys[i], c.ys[i + 1]);
            // Starts at the left point's value, so the first sample is already held to the
            // direction of the interval.
            double previous = c.ys[i];
            for (int k = 1; k <= 100; ++k) {
                const double x = c.xs[i] + (c.xs[i + 1] - c.xs[i]) * k / 100.0;
                const double y = cubic(x);
                EXPECT_GE(y, low - 1e-12) << "x " << x;
                EXPECT_LE(y, high + 1e-12) << "x " << x;
                // Equal neighbours, such as 2 and 2 in the flat stretch, take this branch; low and
                // high then coincide and pin the curve to that value.
                if (c.ys[i + 1] >= c.ys[i]) {
                    EXPECT_GE(y, previous - 1e-12) << "x " << x;
                } else {
                    EXPECT_LE(y, previous + 1e-12) << "x " << x;
                }
                previous = y;
            }
        }
    }
}

// Smooth: the slope has no jump at the inner points.
TEST(MonotoneCubic, SlopeIsContinuous) {
    for (const CubicCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const MonotoneCubic cubic(c.xs, c.ys);
        // Inner points only: the set of two points has none and passes without a check.
        for (std::size_t i = 1; i + 1 < c.xs.size(); ++i) {
            const double step = 1e-9;
            EXPECT_NEAR(cubic.slope(c.xs[i] - step), cubic.slope(c.xs[i] + step), 1e-5)
                << "x " << c.xs[i];
        }
    }
}

TEST(MonotoneCubic, IsFlatWhereTheDataTurn) {
    const MonotoneCubic cubic({0.05, 0.10, 0.158, 0.20, 0.22}, {0.936, 0.914, 0.861, 0.900, 0.917});
    // Compared exactly, without a tolerance: the values fall to 0.861 here and rise again, and any
    // slope left over would carry the curve below that point.
    EXPECT_EQ(cubic.slope(0.158), 0.0);
    for (int k = 0; k <= 1000; ++k) {
        // Runs from 0.05 to 0.22 in steps of 0.00017, so samples fall closely on both sides of the
        // turn at 0.158 (k = 635 and 636).
        const double x = 0.05 + 0.17 * k / 1000.0;
        EXPECT_GE(cubic(x), 0.861) << "the turning point is the minimum, x " << x;
    }
}

TEST(MonotoneCubic, SlopeMatchesTheValues) {
    const MonotoneCubic cubic({0, 0.1, 0.5, 0.6, 2}, {0, 1, 1.2, 5, 6});
    // One x inside each of the four intervals, far enough from the points that x - h and x + h lie
    // on the same piece.
    for (double x : {0.05, 0.3, 0.55, 1.5}) {
        const double h = 1e-6;
        EXPECT_NEAR(cubic.slope(x), (cubic(x + h) - cubic(x - h)) / (2 * h), 1e-4) << "x " << x;
    }
}

TEST(MonotoneCubic, RefusesUnusablePoints) {
    EXPECT_THROW(MonotoneCubic({1}, {1}), std::invalid_argument);
    EXPECT_THROW(MonotoneCubic({1, 2}, {1}), std::invalid_argument);
    // Equal xs would make an interval of width 0, over which no slope can be formed.
    EXPECT_THROW(MonotoneCubic({1, 1}, {1, 2}), std::invalid_argument);
    EXPECT_THROW(MonotoneCubic({2, 1, 3}, {1, 2, 3}), std::invalid_argument);
}

}  // namespace
}  // namespace kurvbild
