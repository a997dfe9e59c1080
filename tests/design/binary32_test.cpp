// Rounding a double result to binary32 at the top of the range, where C++ leaves it open.
#include "design/binary32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Runs toBinary32 over a table of doubles and checks the rounded float together with the overflow
// flag. The flag marks a finite double that rounds to infinity; an infinity or NaN passed in stays
// what it is and is not flagged. Values too small for binary32 become 0 without a flag.
TEST(ToBinary32, RoundsLikeIeeeAndFlagsOnlyTrueOverflow) {
    constexpr double largest = std::numeric_limits<float>::max();
    // The largest float is 0x1.fffffep127 and the next step would be 2^128; this is the midpoint.
    // The double just below it still rounds down to the largest float.
    constexpr double halfwayToInfinity = 0x1.ffffffp127;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
        float stored;
        bool overflow;
    };
    const std::vector<Case> cases{
        {"ordinary value", 0.1, 0.1f, false},
        {"zero", 0.0, 0.0f, false},
        {"below the smallest subnormal", 1e-50, 0.0f, false},
        {"largest float", largest, std::numeric_limits<float>::max(), false},
        {"above it, rounding back down", std::nextafter(halfwayToInfinity, 0.0),
         std::numeric_limits<float>::max(), false},
        {"negative, rounding back down", -std::nextafter(halfwayToInfinity, 0.0),
         -std::numeric_limits<float>::max(), false},
        {"halfway: ties to even give infinity", halfwayToInfinity,
         std::numeric_limits<float>::infinity(), true},
        {"far beyond", 1e39, std::numeric_limits<float>::infinity(), true},
        {"far beyond, negative", -1e300, -std::numeric_limits<float>::infinity(), true},
        {"an infinity is no overflow", infinity, std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lpda::Binary32 result = lpda::toBinary32(c.value);
        EXPECT_EQ(result.value, c.stored);
        EXPECT_EQ(result.overflow, c.overflow);
    }
    // NaN is unequal to itself, so it cannot go through the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(lpda::toBinary32(std::nan("")).value));
    EXPECT_FALSE(lpda::toBinary32(std::nan("")).overflow);
}

}  // namespace
