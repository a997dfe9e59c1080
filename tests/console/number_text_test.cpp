#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using lpda::formatNumber;
using lpda::numberFromLine;
using lpda::plainNumberText;
using lpda::textFromLine;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();

// Shows a float with all the digits needed to tell it from its neighbours.
std::string describe(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (bits %08x)", static_cast<double>(value),
                  std::bit_cast<std::uint32_t>(value));
    return text;
}

// ---------------------------------------------------------------------------------------------
// plainNumberText

struct PlainCase {
    float value;
    const char* expected;
};

TEST(PlainNumberText, WritesSignDigitsAndTrailingBlank) {
    const std::vector<PlainCase> cases = {
        {144.0f, " 144 "},
        {7.25f, " 7.25 "},
        {0.5f, " .5 "},
        {0.84f, " .84 "},
        {1.0f / 3.0f, " .3333333 "},
        {-3.0f, "-3 "},
        {1200.0f, " 1200 "},
        {12345678.0f, " 1.234568E+7 "},
        {0.00000001f, " 1E-8 "},
        {0.0f, " 0 "},
        {0.05f, " .05 "},
        {-0.05f, "-.05 "},
        {207.2f, " 207.2 "},
        {0.95f, " .95 "},
        {-12345678.0f, "-1.234568E+7 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(plainNumberText(c.value), c.expected);
    }
}

TEST(PlainNumberText, ChoosesFixedOrExponentFormAtTheSevenDigitLimits) {
    const std::vector<PlainCase> cases = {
        {1234567.0f, " 1234567 "},     // seven integer digits: still fixed
        {10000000.0f, " 1E+7 "},       // eight: exponent form
        {123456.7f, " 123456.7 "},     //
        {0.1234567f, " .1234567 "},    //
        {0.0000001f, " .0000001 "},    // 1E-7 fits as seven digits after the point
        {0.00000015f, " 1.5E-7 "},     // eight digits after the point do not
        {9999999.5f, " 1E+7 "},        // rounding carries into an eighth digit
        {1e38f, " 1E+38 "},            // exactly 99999996802856924650656260769173209088
        {kLargest, " 3.402823E+38 "},  //
        {1.5e-45f, " 1.401298E-45 "},  // the smallest denormal
        {1.17549435e-38f, " 1.175494E-38 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(plainNumberText(c.value), c.expected);
    }
}

TEST(PlainNumberText, RoundsTheExactValueHalfUp) {
    const std::vector<PlainCase> cases = {
        {1234568.5f, " 1234569 "},   // an exact tie goes up, not to even
        {1234567.5f, " 1234568 "},   //
        {-1234568.5f, "-1234569 "},  // the magnitude rounds up
        {0.3f, " .3 "},              // 0.300000011920928955078125
        {2.675f, " 2.675 "},         //
        {16777215.0f, " 1.677722E+7 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(plainNumberText(c.value), c.expected);
    }
}

TEST(PlainNumberText, GivesTextsForZeroOfEitherSignAndNonFiniteValues) {
    const std::vector<PlainCase> cases = {
        {-0.0f, " 0 "},
        {kInfinity, " inf "},
        {-kInfinity, "-inf "},
        {std::numeric_limits<float>::quiet_NaN(), " nan "},
        {-std::numeric_limits<float>::quiet_NaN(), " nan "},
        {std::numeric_limits<float>::signaling_NaN(), " nan "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(plainNumberText(c.value), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// formatNumber

struct FormatCase {
    const char* mask;
    float value;
    const char* expected;
};

void expectFormats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mask \"") + c.mask + "\", value " + describe(c.value));
        EXPECT_EQ(formatNumber(c.mask, c.value), c.expected);
    }
}

TEST(FormatNumber, FillsEachMaskOfTheProgram) {
    expectFormats({
        {"##", 1.0f, " 1"},
        {"##", 23.0f, "23"},
        {"##", 0.0f, " 0"},
        {"##", 99.6f, "%100"},
        {"####.##", 123.456f, " 123.46"},
        {"####.##", 0.5f, "   0.50"},
        {"####.##", 2.675f, "   2.67"},  // the binary32 value lies below 2.675
        {"####.##", -12.5f, " -12.50"},
        {"####.##", 12345.6f, "%12345.60"},
        {"#####.#", 4567.85f, " 4567.9"},
        {"####.#", 52.26f, "  52.3"},
        {"####.#", 9999.96f, "%10000.0"},
        {".####", 0.0756f, ".0756"},
        {".####", 1.2f, "%1.2000"},
        {".####", 0.0f, "%0.0000"},
        {".####", -0.05f, "%-.0500"},
        {" .#####", 0.1805f, " .18050"},
        {" .#####", 0.0f, " %0.00000"},
        {"####.##", 0.0f, "   0.00"},
    });
}

TEST(FormatNumber, CarriesIntoNewIntegerDigits) {
    expectFormats({
        {"####.#", 9.95f, "   9.9"},  // 9.94999980926513671875
        {"####.#", 9.96f, "  10.0"},
        {"####.#", 999.96f, "1000.0"},  // the carry still fits
        {"####.#", 9999.96f, "%10000.0"},
        {"##", 99.4f, "99"},
        {"##", 99.5f, "%100"},  // exact tie
        {"##", 99.6f, "%100"},
        {"##", 9.5f, "10"},
        {".####", 0.99996f, "%1.0000"},  // a carry gives a mask without integers a digit
        {" .#####", 0.999996f, " %1.00000"},
    });
}

TEST(FormatNumber, RoundsExactTiesUp) {
    // Binary fractions that are exact ties: half-even rounding would give the other result.
    expectFormats({
        {"##", 0.5f, " 1"},
        {"##", 2.5f, " 3"},
        {"##", -2.5f, "-3"},
        {"####.##", 0.125f, "   0.13"},
        {"####.#", 0.25f, "   0.3"},
        {".####", 0.03125f, ".0313"},
        {" .#####", 0.015625f, " .01563"},
    });
}

TEST(FormatNumber, PlacesTheMinusSignInEveryMask) {
    expectFormats({
        {"##", -5.0f, "-5"},
        {"##", -15.0f, "%-15"},
        {"##", -0.4f, "-0"},  // a negative value keeps its sign when it rounds to zero
        {"####.##", -0.5f, "  -0.50"},
        {"####.##", -999.99f, "-999.99"},
        {"####.##", -9999.99f, "%-9999.99"},
        {"#####.#", -4567.85f, "-4567.9"},
        {"#####.#", -99999.9f, "%-99999.9"},
        {"####.#", -52.26f, " -52.3"},
        {"####.#", -9999.96f, "%-10000.0"},
        {".####", -0.0756f, "%-.0756"},
        {".####", -1.2f, "%-1.2000"},
        {" .#####", -0.1805f, " %-.18050"},
        {" .#####", -1.5f, " %-1.50000"},
    });
}

TEST(FormatNumber, TreatsNegativeZeroAsZero) {
    expectFormats({
        {"##", -0.0f, " 0"},
        {"####.##", -0.0f, "   0.00"},
        {".####", -0.0f, "%0.0000"},
    });
}

TEST(FormatNumber, HandlesTinyAndHugeValues) {
    expectFormats({
        {".####", 0.00004f, ".0000"},  // not zero, so no integer digit and no overflow
        {"####.##", 0.004f, "   0.00"},
        {" .#####", 1.5e-45f, " .00000"},
        // 18 significant digits of 1000000015047466219876688855040, then zeros.
        {"##", 1e30f, "%1000000015047466220000000000000"},
        {"####.##", 123456789.0f, "%123456792.00"},
        {"##", kLargest, "%340282346638528860000000000000000000000"},
    });
}

TEST(FormatNumber, CopiesLiteralsAroundTheField) {
    expectFormats({
        {" .#####", 0.5f, " .50000"},
        {"x##", 7.0f, "x 7"},
        {"##cm", 7.0f, " 7cm"},
        {"#.#.#", 1.25f, "1.3.#"},  // a second point ends the field
    });
}

TEST(FormatNumber, MarksNonFiniteValuesAsNotFitting) {
    expectFormats({
        {"####.##", kInfinity, "   %inf"},
        {"####.##", -kInfinity, "  %-inf"},
        {"##", std::numeric_limits<float>::quiet_NaN(), "%nan"},
        {" .#####", kInfinity, "   %inf"},
    });
}

// ---------------------------------------------------------------------------------------------
// numberFromLine

struct LineCase {
    const char* line;
    float expected;
};

void expectNumbers(const std::vector<LineCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        const float result = numberFromLine(c.line);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(result), std::bit_cast<std::uint32_t>(c.expected))
            << "got " << describe(result) << ", expected " << describe(c.expected);
    }
}

TEST(NumberFromLine, ReadsTheNumberAtTheStartOfTheLine) {
    expectNumbers({
        {"", 0.0f},
        {"144", 144.0f},
        {" .84", 0.84f},
        {"12abc", 12.0f},
        {"abc", 0.0f},
        {"1,5", 1.0f},
        {"1.5.3", 1.5f},
        {"2E2", 200.0f},
        {"0.95", 0.95f},
        {"146 MHz", 146.0f},
        {"1 2", 1.0f},
    });
}

TEST(NumberFromLine, ReadsSignsAndExponents) {
    expectNumbers({
        {"+5", 5.0f},
        {"-5", -5.0f},
        {"-.5", -0.5f},
        {"2e2", 200.0f},
        {"2D2", 200.0f},
        {"2d-2", 0.02f},
        {"-2.5D-1", -0.25f},
        {"1.5E+3", 1500.0f},
        {"5.e2", 500.0f},
        {".5e1", 5.0f},
        {"1e", 1.0f},   // a letter without exponent digits ends the number before it
        {"1e+", 1.0f},  //
        {"1e-x", 1.0f},
        {"1E2E3", 100.0f},
        {"1e0000000000000000000000002", 100.0f},
    });
}

TEST(NumberFromLine, GivesZeroWithoutDigits) {
    expectNumbers({
        {".", 0.0f},
        {"-", 0.0f},
        {"+", 0.0f},
        {"- 5", 0.0f},
        {"e5", 0.0f},
        {".e5", 0.0f},
        {"--5", 0.0f},
        {",5", 0.0f},
        {"\r5", 0.0f},  // only blanks, tabs and line feeds are skipped
        {"-0", 0.0f},   // zero has no sign in a design record
        {"-0.000", 0.0f},
    });
}

TEST(NumberFromLine, SkipsLeadingBlanksTabsAndLineFeeds) {
    expectNumbers({
        {"\t7", 7.0f},
        {"\n7", 7.0f},
        {" \t\n -7.5", -7.5f},
    });
}

TEST(NumberFromLine, UsesAtMostEighteenSignificantDigits) {
    expectNumbers({
        // 16777217 is the tie between two binary32 values. The 19th digit would lift it
        // above the tie; without it, the tie goes to the even neighbour.
        {"16777217.00000000001", 16777216.0f},
        {"16777217.0000000001", 16777218.0f},  // the 18th digit still counts
        // Digits beyond the 18th still count for the magnitude.
        {"1000000000000000000000", 1e21f},
        {"12345678901234567890123", 1.23456789012345678e22f},
        // Leading zeros are not significant.
        {"0.0000000000000000000000000001", 1e-28f},
        {"000000000000000000000000000012", 12.0f},
    });
}

TEST(NumberFromLine, RoundsTheDecimalOnceToNearestBinary32) {
    const float oneUp = std::nextafter(1.0f, 2.0f);
    expectNumbers({
        {"0.1", 0.1f},
        {"2.675", 2.675f},
        // Just above the tie 1 + 2^-24: through a double it would land on the tie and then
        // on 1.0; read directly it rounds up.
        {"1.00000005960464478", oneUp},
        {"1.000000059604644775", 1.0f},  // below the tie
    });
}

TEST(NumberFromLine, ClampsMagnitudesBeyondBinary32) {
    expectNumbers({
        {"1e39", kLargest},
        {"-1e39", -kLargest},
        {"3.5e38", kLargest},
        {"3.4028235e38", kLargest},
        {"1e99999999999999999999", kLargest},
        {"-1D400", -kLargest},
        {"999999999999999999999999999999999999999999", kLargest},
        {"1.5e-45", std::numeric_limits<float>::denorm_min()},
        {"1e-46", 0.0f},  // below half the smallest denormal
        {"-1e-46", 0.0f},
        {"1e-99999999999999999999", 0.0f},
    });
}

TEST(NumberFromLine, ReadsBackSevenDigitPlainTexts) {
    // Texts as plainNumberText writes them, with seven significant digits.
    const std::vector<std::string> texts = {
        " 1234567 ",      " 123.4567 ",    " .1234567 ",     " 9.999999 ",
        " 1.000001 ",     "-144.0001 ",    " 3.402823E+38 ", "-7.654321E-12 ",
        " 1.175494E-38 ", " 2.071234E+7 ", " .0000001 ",     " 6543.21 ",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        EXPECT_EQ(plainNumberText(numberFromLine(text)), text);
    }
}

// ---------------------------------------------------------------------------------------------
// Every bit pattern, sampled: the texts never break, and the plain text reads back close.

TEST(NumberTexts, HoldForSampledBitPatterns) {
    const char* const masks[] = {"##", "####.##", "#####.#", "####.#", ".####", " .#####"};
    constexpr std::uint32_t kStride = 65'521;  // prime, so every exponent and sign is met
    for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFu; bits += kStride) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        SCOPED_TRACE(describe(value));
        const std::string plain = plainNumberText(value);
        ASSERT_GE(plain.size(), 3u);
        ASSERT_TRUE(plain.front() == ' ' || plain.front() == '-');
        ASSERT_EQ(plain.back(), ' ');
        if (std::isfinite(value)) {
            const float back = numberFromLine(plain);
            const float tolerance =
                std::abs(value) * 6e-7f + std::numeric_limits<float>::denorm_min();
            ASSERT_LE(std::abs(back - value), tolerance) << "read back " << describe(back);
        }
        for (const char* mask : masks) {
            ASSERT_GE(formatNumber(mask, value).size(), std::string_view(mask).size()) << mask;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// textFromLine

struct TextCase {
    const char* line;
    const char* expected;
};

TEST(TextFromLine, ReadsQuotedOrCommaEndedItems) {
    const std::vector<TextCase> cases = {
        {"", ""},
        {"abc", "abc"},
        {"  abc  ", "abc  "},  // trailing blanks stay
        {"a,b", "a"},
        {"\"x,y\"", "x,y"},
        {"\"open", "open"},  // no closing quote: the rest of the line
        {"\"open, still  ", "open, still  "},
        {"\"q\" rest", "q"},
        {"\"\"", ""},
        {"\"a\"b,c", "a"},
        {"ab\"c\",d", "ab\"c\""},  // a quote inside an item is an ordinary character
        {",x", ""},
        {" \t\n\"ini\"", "ini"},
        {"\t\n name.dat", "name.dat"},
        {"\rabc", "\rabc"},  // carriage returns are not skipped
        {"   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        EXPECT_EQ(textFromLine(c.line), c.expected);
    }
}

}  // namespace
