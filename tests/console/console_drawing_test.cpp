// Lines, boxes and filled boxes: Bresenham's pixels, rounding, clipping and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/console/console_fixture.h"

namespace lpda::testing {
namespace {

using Pixels = std::set<std::pair<int, int>>;

/// Every pixel that is not colour 0, with the colours seen.
Pixels setPixels(const Console& console, std::set<int>* colours = nullptr) {
    // Collecting into a sorted set makes the comparison independent of the order in which pixels
    // were drawn. Pixels drawn in colour 0 cannot be told from untouched ones here, so tests for
    // colour 0 read the pixel directly.
    Pixels found;
    for (int y = 0; y < screenHeightPx; ++y) {
        for (int x = 0; x < screenWidthPx; ++x) {
            if (const int c = console.pixel(x, y); c != 0) {
                found.insert({x, y});
                if (colours != nullptr) {
                    colours->insert(c);
                }
            }
        }
    }
    return found;
}

// Gives a failed comparison a readable list, sorted by x and then by y.
std::string describe(const Pixels& pixels) {
    std::string out;
    for (const auto& [x, y] : pixels) {
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
    return out;
}

// Both corners are included, so (10,10)-(13,12) is 4 by 3 pixels. The corners must be given in
// ascending order, since swapped ones yield an empty set.
Pixels rectangle(int left, int top, int right, int bottom) {
    Pixels pixels;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

// Lines ---------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    double x1, y1, x2, y2;
    Pixels expected;
};

class Lines : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, SetBresenhamsPixels) {
    const LineCase& c = GetParam();
    console.drawLine(c.x1, c.y1, c.x2, c.y2, 10);
    std::set<int> colours;
    const Pixels found = setPixels(console, &colours);
    EXPECT_EQ(found, c.expected) << "drawn: " << describe(found);
    // Comparing the set of colours as well catches a pixel drawn in anything but the requested
    // colour 10.
    EXPECT_EQ(colours, std::set<int>{10});
}

// Shallow from (0,0) to (5,2) starts with the decision value 2*2-5 = -1, so the first step stays
// in row 0; the value becomes 3 and the second step goes down to (2,1). HalfWayShallow starts at
// 2*1-2 = 0, and zero already steps diagonally, to (1,1). Lines given right to left must yield the
// same pixels. In HalvesToEven 0.5 becomes 0 while 1.5 and 2.5 both become 2, so the line runs
// from (0,0) to (2,2).
INSTANTIATE_TEST_SUITE_P(
    Drawing, Lines,
    ::testing::Values(
        LineCase{"Point", 3, 4, 3, 4, {{3, 4}}},
        LineCase{"Horizontal", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        LineCase{"Vertical", 7, 3, 7, 0, {{7, 0}, {7, 1}, {7, 2}, {7, 3}}},
        LineCase{"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        LineCase{"Shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        LineCase{"ShallowGivenRightToLeft",
                 5,
                 2,
                 0,
                 0,
                 {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        LineCase{"ShallowRising", 0, 2, 5, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}},
        LineCase{"Steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        LineCase{"SteepGivenRightToLeft", 1, 3, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        // Exactly half way: the step goes on diagonally from the end with the smaller x.
        LineCase{"HalfWayShallow", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        LineCase{"HalfWayShallowRightToLeft", 2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
        LineCase{"HalfWayShallowRising", 2, 0, 0, 1, {{0, 1}, {1, 0}, {2, 0}}},
        LineCase{"HalfWaySteep", 0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        LineCase{"HalfWaySteepRising", 1, 0, 0, 2, {{0, 2}, {1, 1}, {1, 0}}},
        // Coordinates are rounded to the nearest pixel, halves to the even one.
        LineCase{"HalvesToEven", 0.5, 0.5, 2.5, 1.5, {{0, 0}, {1, 1}, {2, 2}}},
        LineCase{"HalvesToEvenUpwards", 1.5, 3.5, 3.5, 3.5, {{2, 4}, {3, 4}, {4, 4}}},
        LineCase{"NearestPixel", 0.49, 0.51, 2.6, 1.4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        LineCase{"MinusAHalfIsZero", -0.5, 0, 1, 0, {{0, 0}, {1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lines cross a box that is already filled, so the new colour must overwrite the old one
// rather than mix with it.
TEST_F(ConsoleTest, DrawingReplacesPixels) {
    console.fillBox(0, 0, 9, 9, 12);
    console.drawLine(0, 5, 9, 5, 1);
    console.drawLine(0, 6, 9, 6, 0);
    EXPECT_EQ(console.pixel(4, 4), 12);
    EXPECT_EQ(console.pixel(4, 5), 1);
    EXPECT_EQ(console.pixel(4, 6), 0) << "colour 0 draws too";
}

// The result has to lie in 0 to 15 for negative colours too: -2 becomes 14, whereas the C++
// remainder alone would give -2.
TEST_F(ConsoleTest, ColoursAreTakenModulo16) {
    console.drawLine(0, 0, 0, 0, 17);
    console.fillBox(1, 1, 1, 1, -2);
    EXPECT_EQ(console.pixel(0, 0), 1);
    EXPECT_EQ(console.pixel(1, 1), 14);
}

// Clipping ------------------------------------------------------------------------------------

/// Bresenham's plotter algorithm stepping pixel by pixel over the whole line, for comparing a
/// clipped line with its visible part.
Pixels visiblePartOfFullLine(long long x1, long long y1, long long x2, long long y2) {
    // Starting from the end with the smaller x decides which pixel a half-way case takes, so the
    // reference has to order the ends just as the console does.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const long long dx = x2 - x1;
    const long long dy = std::llabs(y2 - y1);
    const long long yStep = y2 >= y1 ? 1 : -1;
    // The longer axis advances by one on each step and the other follows the decision value. At
    // exactly 45 degrees x counts as the longer axis, and every step is diagonal.
    const bool steep = dy > dx;
    const long long major = steep ? dy : dx;
    const long long minor = steep ? dx : dy;
    long long x = x1;
    long long y = y1;
    long long decision = 2 * minor - major;
    Pixels visible;
    for (long long i = 0; i <= major; ++i) {
        // Pixels outside the screen are skipped but still stepped through, so the decision value
        // on entering the screen is that of the whole line.
        if (x >= 0 && x < screenWidthPx && y >= 0 && y < screenHeightPx) {
            visible.insert({static_cast<int>(x), static_cast<int>(y)});
        }
        // Zero means exactly half way and counts as diagonal.
        const bool diagonal = decision >= 0;
        if (diagonal) {
            decision -= 2 * major;
        }
        decision += 2 * minor;
        if (steep) {
            y += yStep;
            // No sign is needed for x, because the ends were swapped so that x never decreases; y
            // can go either way and uses yStep.
            x += diagonal ? 1 : 0;
        } else {
            x += 1;
            y += diagonal ? yStep : 0;
        }
    }
    return visible;
}

// Moving an end to the screen edge and starting Bresenham afresh there would shift some pixels.
// The cases cross different edges, enter from far outside or touch just a corner, as (-1,-1)-(0,0)
// does with its single visible pixel.
TEST_F(ConsoleTest, AClippedLineKeepsThePixelsOfTheWholeLine) {
    const struct {
        long long x1, y1, x2, y2;
    } cases[] = {
        {-1000, -333, 1000, 777}, {-50, 500, 700, -20}, {620, -3000, 10, 4000}, {-7, -7, 646, 487},
        {-3001, 241, 3002, 239},  {100, -1, 101, 481},  {639, 479, 2000, 1000}, {-1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
        // Pixels of the previous case would otherwise be counted with this one.
        console.clearScreen();
        console.drawLine(static_cast<double>(c.x1), static_cast<double>(c.y1),
                         static_cast<double>(c.x2), static_cast<double>(c.y2), 7);
        const Pixels expected = visiblePartOfFullLine(c.x1, c.y1, c.x2, c.y2);
        // Guards the table itself: a case that misses the screen would compare two empty sets and
        // prove nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(setPixels(console), expected);
    }
}

// The first line is two thousand million pixels long, so a console that stepped through the
// invisible part would hardly finish.
TEST_F(ConsoleTest, HugeCoordinatesAreClippedAtOnce) {
    console.drawLine(-1e9, 240, 1e9, 240, 3);
    for (int x = 0; x < screenWidthPx; ++x) {
        ASSERT_EQ(console.pixel(x, 240), 3) << x;
    }
    console.clearScreen();
    console.drawLine(0, 0, 1e15, 1e15, 3);
    Pixels diagonal;
    // The diagonal leaves the screen at the bottom edge first, so it has as many visible pixels as
    // the screen has rows.
    for (int i = 0; i < screenHeightPx; ++i) {
        diagonal.insert({i, i});
    }
    EXPECT_EQ(setPixels(console), diagonal);

    console.clearScreen();
    // The line ends at x = -5 and the box below ends at y = -1, so each stays wholly beyond one
    // edge although its other axis spans the screen.
    console.drawLine(-1e12, -1e12, -5, 7e11, 3);  // nowhere near the screen
    console.fillBox(-1e12, -1e12, 1e12, -1, 3);
    EXPECT_TRUE(setPixels(console).empty());
}

TEST_F(ConsoleTest, CoordinatesWithoutAPixelAreFailure5) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e300 is finite but far beyond any pixel number, and it is refused just like the values that
    // are not finite.
    for (const double bad : {nan, infinity, -infinity, 1e300}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failureOf([&] { console.drawLine(0, 0, bad, 5, 1); }), 5);
        EXPECT_EQ(failureOf([&] { console.drawBox(bad, 0, 5, 5, 1); }), 5);
        EXPECT_EQ(failureOf([&] { console.fillBox(0, 0, 5, bad, 1); }), 5);
    }
    // The check comes after all refusals, so a call that drew a part before failing would show up
    // here.
    EXPECT_TRUE(setPixels(console).empty()) << "nothing drawn";
}

// Boxes ---------------------------------------------------------------------------------------

TEST_F(ConsoleTest, DrawBoxDrawsTheFourSides) {
    console.drawBox(13, 12, 10, 10, 6);  // any corner order
    // The box is 4 by 3 pixels, so its inside is just (11,11) and (12,11); the remaining ten
    // pixels are the sides.
    Pixels sides = rectangle(10, 10, 13, 12);
    sides.erase({11, 11});
    sides.erase({12, 11});
    EXPECT_EQ(setPixels(console), sides);
}

TEST_F(ConsoleTest, DrawBoxIsClipped) {
    // The left and top sides lie off the screen and must not be moved to its edge. What remains is
    // x = 2 and y = 2, five pixels in all.
    console.drawBox(-5, -5, 2, 2, 6);
    Pixels visible = rectangle(0, 0, 2, 2);
    visible.erase({0, 0});
    visible.erase({0, 1});
    visible.erase({1, 0});
    visible.erase({1, 1});
    EXPECT_EQ(setPixels(console), visible);
}

TEST_F(ConsoleTest, FillBoxFillsWhateverTheCornerOrder) {
    const struct {
        double x1, y1, x2, y2;
    } corners[] = {{10, 10, 13, 12}, {13, 12, 10, 10}, {13, 10, 10, 12}, {10, 12, 13, 10}};
    for (const auto& c : corners) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        console.clearScreen();
        console.fillBox(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(setPixels(console), rectangle(10, 10, 13, 12));
    }
}

TEST_F(ConsoleTest, FillBoxIsClipped) {
    console.fillBox(630, 470, 700, 900, 2);
    EXPECT_EQ(setPixels(console), rectangle(630, 470, 639, 479));
    console.clearScreen();
    // The box covers every row but ends at x = -1. Clamping its corners to the screen without a
    // test for emptiness would wrongly colour column 0.
    console.fillBox(-10, -10, -1, 500, 2);
    EXPECT_TRUE(setPixels(console).empty());
}

TEST_F(ConsoleTest, DrawingOnTheTextScreenIsFailure5) {
    // The fixture starts in graphics mode, so the mode has to be changed before the calls are
    // refused.
    console.enterTextMode();
    EXPECT_EQ(failureOf([&] { console.drawLine(0, 0, 5, 5, 1); }), 5);
    EXPECT_EQ(failureOf([&] { console.drawBox(0, 0, 5, 5, 1); }), 5);
    EXPECT_EQ(failureOf([&] { console.fillBox(0, 0, 5, 5, 1); }), 5);
}

TEST(ConsoleRounding, RoundDownIsTheFloor) {
    // The negative values tell the floor from cutting off the fraction: -2.5 gives -3 and not -2,
    // and -0.1 gives -1 and not 0.
    const std::pair<double, double> cases[] = {{2.5, 2},   {-2.5, -3}, {3, 3},
                                               {-0.1, -1}, {0.99, 0},  {-7, -7}};
    for (const auto& [value, floor] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(roundDown(value), floor);
    }
}

}  // namespace
}  // namespace lpda::testing
