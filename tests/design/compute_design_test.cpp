// The element series: lengths, spacings, running boom lengths, the end of the series and the
// arithmetic faults of absurd inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "design/design.h"

namespace {

using lpda::ArithmeticFault;
using lpda::DesignParameters;
using lpda::DesignResult;

// A value as the shown decimals give it (the exact binary value, rounded).
std::string fixed(float value, int decimals) {
    // Large enough for any finite float at the two or three decimals used here: a sign, 39 digits,
    // the point and three decimals make 44 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// Turns the first count values into texts, so that a whole series is compared at once and a
// failure prints it readably. The count must not exceed maxElements, as the index is not checked.
std::vector<std::string> fixedSeries(const std::array<float, lpda::maxElements>& values, int count,
                                     int decimals) {
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n) {
        texts.push_back(fixed(values[static_cast<std::size_t>(n)], decimals));
    }
    return texts;
}

// The parameters as the input form leaves them: the spacing factor at its guide value.
DesignParameters atGuideValue(float lowerMHz, float upperMHz, float factor,
                              const std::string& dualBand = "n") {
    // spacingFactor is left at its default: the spacings are worked out from
    // effectiveSpacingFactor. For 0.95 and \"n\" that is 0.1805, for \"j\" 0.059565.
    DesignParameters parameters;
    parameters.lowerMHz = lowerMHz;
    parameters.upperMHz = upperMHz;
    parameters.shorteningFactor = factor;
    parameters.dualBand = dualBand;
    parameters.effectiveSpacingFactor = lpda::spacingGuideFor(factor, dualBand);
    return parameters;
}

TEST(ComputeDesign, TwoMetreBandSingleBand) {
    DesignResult result;
    ASSERT_EQ(lpda::computeDesign(atGuideValue(144, 146, 0.95f), result), ArithmeticFault::none);

    // Element 1 is 7528 / 144 = 52.278 and the limit is 5730 / 146 = 39.247. The limit is a value
    // of its own, slightly above the shortest element.
    EXPECT_EQ(fixed(result.firstElementCm, 3), "52.278");
    EXPECT_EQ(fixed(result.shortestElementCm, 3), "38.973");
    EXPECT_EQ(fixed(result.elementLimitCm, 3), "39.247");
    EXPECT_EQ(result.gainDbd, 9.52f);
    EXPECT_EQ(result.centreMHz, 145);
    EXPECT_EQ(result.tripleCentreMHz, 435);
    EXPECT_TRUE(result.calculable);
    // Each length is 0.95 times the one before. Element 6 with 40.45 is still above the limit of
    // 39.247, element 7 with 38.43 is the first below it and closes the series.
    ASSERT_EQ(result.elementCount, 7);
    EXPECT_EQ(
        fixedSeries(result.elementLengthsCm, 7, 2),
        (std::vector<std::string>{"52.28", "49.66", "47.18", "44.82", "42.58", "40.45", "38.43"}));
    // The first spacing is 4 * 0.1805 * 49.66 = 35.86, taken from element 2. The boom length is
    // the running sum, so its second value is 35.86 + 35.32 = 71.18.
    EXPECT_EQ(fixedSeries(result.spacingsCm, 6, 2),
              (std::vector<std::string>{"35.86", "35.32", "34.79", "34.27", "33.75", "33.25"}));
    EXPECT_EQ(fixedSeries(result.boomLengthsCm, 6, 2),
              (std::vector<std::string>{"35.86", "71.18", "105.97", "140.23", "173.99", "207.24"}));
    // The last element has no spacing after it.
    EXPECT_EQ(result.spacingsCm[6], 0);
    EXPECT_EQ(result.boomLengthsCm[6], 0);
}

TEST(ComputeDesign, TwoMetreBandDualBandUsesAThirdOfTheSpacing) {
    DesignResult result;
    ASSERT_EQ(lpda::computeDesign(atGuideValue(144, 146, 0.95f, "j"), result),
              ArithmeticFault::none);
    ASSERT_EQ(result.elementCount, 7);
    EXPECT_EQ(
        fixedSeries(result.elementLengthsCm, 7, 2),
        (std::vector<std::string>{"52.28", "49.66", "47.18", "44.82", "42.58", "40.45", "38.43"}));
    // The lengths equal those of the single-band design; the spacings alone change. The factor
    // used is 0.33 and not an exact third: 207.24 * 0.33 gives the boom of 68.39.
    EXPECT_EQ(fixedSeries(result.spacingsCm, 6, 2),
              (std::vector<std::string>{"11.83", "11.66", "11.48", "11.31", "11.14", "10.97"}));
    EXPECT_EQ(fixed(result.boomLengthsCm[5], 2), "68.39");
}

TEST(ComputeDesign, EndOfTheSeries) {
    struct Case {
        const char* name;
        DesignParameters parameters;
        int elementCount;
        bool calculable;
        const char* lastLengthCm;  // two decimals
    };
    // The series stops at the first element below the limit or at 23 elements, and it is
    // calculable if its last element is below the limit. With a limit of 12.733, factor 0.89 just
    // gets there with 11.60 in element 23, while 0.894 ends at 12.80 and does not. An element 1
    // already below the limit, negative ones included, makes a series of one.
    const std::vector<Case> cases{
        {"50-450 MHz, 0.89: exactly 23 elements", atGuideValue(50, 450, 0.89f), 23, true, "11.60"},
        {"50-450 MHz, 0.894: element 23 still too long", atGuideValue(50, 450, 0.894f), 23, false,
         "12.80"},
        {"50-450 MHz, 0.9", atGuideValue(50, 450, 0.9f), 23, false, "14.83"},
        {"200/144 MHz: element 1 below the limit", atGuideValue(200, 144, 0.95f), 1, true, "37.64"},
        {"factor 1: lengths never shrink", atGuideValue(144, 146, 1.0f), 23, false, "52.28"},
        {"factor 1.2: lengths grow", atGuideValue(144, 146, 1.2f), 23, false, "2886.06"},
        {"negative lower limit: element 1 is negative", atGuideValue(-144, 146, 0.95f), 1, true,
         "-52.28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignResult result;
        EXPECT_EQ(lpda::computeDesign(c.parameters, result), ArithmeticFault::none);
        EXPECT_EQ(result.elementCount, c.elementCount);
        EXPECT_EQ(result.calculable, c.calculable);
        // elementCount is at least 1 in these cases, so the index of the last element does not
        // wrap.
        const auto last = static_cast<std::size_t>(result.elementCount - 1);
        EXPECT_EQ(fixed(result.elementLengthsCm[last], 2), c.lastLengthCm);
        // A calculable design has a spacing for every element but the last; one that is not
        // keeps all 23.
        const int spacings = c.calculable ? c.elementCount - 1 : lpda::maxElements;
        // Goes through all 23 places, not just the used ones, so that a spacing left behind the
        // end of the series is noticed too. For a series of one element no spacing may be set.
        for (int n = 0; n < lpda::maxElements; ++n) {
            const auto index = static_cast<std::size_t>(n);
            EXPECT_EQ(result.spacingsCm[index] != 0, n < spacings) << "spacing " << n + 1;
            EXPECT_EQ(result.boomLengthsCm[index] != 0, n < spacings) << "boom length " << n + 1;
        }
    }
}

TEST(ComputeDesign, LimitFrequencies) {
    DesignResult result;
    ASSERT_EQ(lpda::computeDesign(atGuideValue(50, 450, 0.89f), result), ArithmeticFault::none);
    // The limit follows from the upper frequency alone: 5730 / 450 = 12.733. In the second design
    // the upper frequency is the smaller one, and 5730 / 144 = 39.79 is still used without
    // swapping the two.
    EXPECT_EQ(fixed(result.elementLimitCm, 3), "12.733");
    ASSERT_EQ(lpda::computeDesign(atGuideValue(200, 144, 0.95f), result), ArithmeticFault::none);
    EXPECT_EQ(fixed(result.elementLimitCm, 2), "39.79");
}

// 7528 / 117.625 = 64, 5730 / 179.0625 = 32 and 5730 / 89.53125 = 64, all exact in binary32.
TEST(ComputeDesign, ALengthEqualToTheLimitDoesNotEndTheSeries) {
    struct Case {
        const char* name;
        float upperMHz;
        float factor;
        int elementCount;
        bool calculable;
    };
    // The comparison is strict. In the first case the lengths are 64, 32 and 16 against a limit of
    // 32, so element 3 ends the series; with \"less or equal\" it would have been element 2. In
    // the second case 64 never gets below 64, and the series runs to 23.
    const std::vector<Case> cases{
        {"element 2 equals the limit, element 3 is below it", 179.0625f, 0.5f, 3, true},
        {"every element equals the limit", 89.53125f, 1.0f, 23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignResult result;
        ASSERT_EQ(lpda::computeDesign(atGuideValue(117.625f, c.upperMHz, c.factor), result),
                  ArithmeticFault::none);
        // Compared exactly on purpose. If rounding put the two even slightly apart, the case would
        // no longer test equality.
        ASSERT_EQ(result.elementLengthsCm[1], result.elementLimitCm) << "precondition";
        EXPECT_EQ(result.elementCount, c.elementCount);
        EXPECT_EQ(result.calculable, c.calculable);
    }
}

TEST(ComputeDesign, SpacingsTaperByTheFixedConstantWhateverTheShorteningFactor) {
    // Covers lengths that shrink quickly, shrink slowly and grow. The ratio between neighbouring
    // spacings has to be 0.985 in all three.
    for (const float factor : {0.8f, 0.95f, 1.2f}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        DesignParameters parameters = atGuideValue(144, 146, factor);
        // Replaces the guide with one fixed value, so that the shortening factor reaches the
        // spacings through element 2 and not through the guide as well.
        parameters.effectiveSpacingFactor = 0.1f;
        DesignResult result;
        ASSERT_EQ(lpda::computeDesign(parameters, result), ArithmeticFault::none);
        // Four times the spacing factor times element 2, not element 1.
        EXPECT_NEAR(result.spacingsCm[0], 4 * 0.1 * factor * result.firstElementCm, 1e-4);
        // The loop needs two spacings to form a ratio, which takes three elements. Factor 0.8
        // gives just that: 52.28, 41.82 and 33.46, the last below 39.247.
        ASSERT_GE(result.elementCount, 3);
        // Stops before the last element, whose spacing is 0 in a calculable design and would spoil
        // the ratio.
        for (int n = 1; n < result.elementCount - 1; ++n) {
            const auto index = static_cast<std::size_t>(n);
            EXPECT_NEAR(result.spacingsCm[index] / result.spacingsCm[index - 1], 0.985, 1e-6);
            EXPECT_NEAR(result.boomLengthsCm[index],
                        result.boomLengthsCm[index - 1] + result.spacingsCm[index], 1e-3);
        }
    }
}

TEST(ComputeDesign, ARecalculationLeavesNothingOfTheLastSeriesAndKeepsTheGuideValue) {
    DesignResult result;
    // Differs from the guide of both designs below (0.171 and 0.1805), so a computeDesign that
    // wrote this field would be noticed.
    result.spacingGuide = 0.25f;
    // Fills all 23 places first. The second design uses seven, which would leave 16 old lengths
    // behind if they were not cleared.
    ASSERT_EQ(lpda::computeDesign(atGuideValue(50, 450, 0.9f), result), ArithmeticFault::none);
    ASSERT_EQ(lpda::computeDesign(atGuideValue(144, 146, 0.95f), result), ArithmeticFault::none);
    EXPECT_EQ(result.spacingGuide, 0.25f);
    ASSERT_EQ(result.elementCount, 7);
    for (std::size_t index = 7; index < lpda::maxElements; ++index) {
        EXPECT_EQ(result.elementLengthsCm[index], 0) << "element " << index + 1;
    }
    // Starts one place earlier than the lengths, because element 7 is the last and has no spacing
    // after it.
    for (std::size_t index = 6; index < lpda::maxElements; ++index) {
        EXPECT_EQ(result.spacingsCm[index], 0) << "spacing " << index + 1;
        EXPECT_EQ(result.boomLengthsCm[index], 0) << "boom length " << index + 1;
    }
}

TEST(ComputeDesign, ArithmeticFaultsOfAbsurdInputsAreReturnedFirstOneFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float lowerMHz;
        float upperMHz;
        ArithmeticFault fault;
    };
    // Where two faults occur, the one met first is reported, and the lower limit is worked out
    // before the upper. So 0 with NaN gives the division by zero, and 1e-37 with 0 gives the
    // overflow: 7528 / 1e-37 is about 7.5e40, beyond the 3.4e38 of binary32.
    const std::vector<Case> cases{
        {"ordinary band", 144, 146, ArithmeticFault::none},
        {"element 1 beyond binary32", 1e-37f, 146, ArithmeticFault::overflow},
        {"shortest element beyond binary32", 144, 1e-37f, ArithmeticFault::overflow},
        {"triple centre beyond binary32", 3e38f, 3e38f, ArithmeticFault::overflow},
        {"lower limit zero", 0, 146, ArithmeticFault::divisionByZero},
        {"upper limit zero", 144, 0, ArithmeticFault::divisionByZero},
        {"lower limit not a number", nan, 146, ArithmeticFault::invalid},
        {"division by zero before the invalid results", 0, nan, ArithmeticFault::divisionByZero},
        {"overflow before the division by zero", 1e-37f, 0, ArithmeticFault::overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignResult result;
        EXPECT_EQ(lpda::computeDesign(atGuideValue(c.lowerMHz, c.upperMHz, 0.95f), result),
                  c.fault);
    }
}

TEST(ComputeDesign, AnOverflowLeavesTheValuesAsIeeeGivesThem) {
    DesignResult result;
    ASSERT_EQ(lpda::computeDesign(atGuideValue(1e-37f, 146, 0.95f), result),
              ArithmeticFault::overflow);
    // The calculation goes on after the fault. Infinity times 0.95 stays infinite, so the series
    // runs to its full 23 elements.
    EXPECT_TRUE(std::isinf(result.firstElementCm));
    EXPECT_TRUE(std::isinf(result.spacingsCm[0]));
    // An infinite element is never below the limit.
    EXPECT_FALSE(result.calculable);
    EXPECT_EQ(result.elementCount, lpda::maxElements);
    // Depends on the upper limit alone and therefore equals the value of the ordinary 144 to 146
    // MHz design.
    EXPECT_EQ(fixed(result.shortestElementCm, 3), "38.973");
}

}  // namespace
