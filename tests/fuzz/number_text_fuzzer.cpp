// plainNumberText and formatNumber over every binary32 bit pattern: NaN and the infinities
// give some text; a finite value gives a text that reads back as the value to seven
// significant digits, and a masked field that holds the value to its last decimal.
#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/number_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

/// The masks of the program's screens.
constexpr std::array<std::string_view, 6> masks = {"##",     "####.##", "#####.#",
                                                   "####.#", ".####",   " .#####"};

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

/// glibc prints the exact binary value at any precision: the value to seven significant
/// digits, a tie (the exact digits after the seventh are 5 and zeros) rounded up in magnitude.
std::string sevenDigits(float value) {
    std::array<char, 160> exact{};
    std::snprintf(exact.data(), exact.size(), "%.120e", static_cast<double>(value));
    const std::string_view digits(exact.data());
    const std::size_t point = digits.find('.');
    const std::string_view dropped = digits.substr(point + 7, digits.find('e') - point - 7);
    const bool tie =
        dropped.front() == '5' && dropped.find_first_not_of('0', 1) == std::string_view::npos;

    const int mode = std::fegetround();
    if (tie) {
        std::fesetround(value > 0 ? FE_UPWARD : FE_DOWNWARD);
    }
    std::array<char, 32> rounded{};
    std::snprintf(rounded.data(), rounded.size(), "%.6e", static_cast<double>(value));
    std::fesetround(mode);
    return rounded.data();
}

void checkPlainText(float value, std::string_view input) {
    const std::string text = lpda::plainNumberText(value);
    require(!text.empty(), "every value has a plain text", input);
    if (!std::isfinite(value)) {
        return;
    }
    require(text.back() == ' ', "a plain text ends with a blank", input);
    require(text.front() == (value < 0 ? '-' : ' '), "a plain text starts with its sign", input);
    // Sign, seven digits, point, "E+38", blank.
    require(text.size() <= 14, "a plain text is at most 14 characters", input);
    require(text.find_first_not_of(" -.0123456789E+") == std::string::npos,
            "a plain text holds only sign, digits, point and exponent", input);
    const std::string_view mantissa = std::string_view(text).substr(0, text.find('E'));
    std::size_t digits = 0;
    for (const char c : mantissa) {
        digits += c >= '0' && c <= '9' ? 1 : 0;
    }
    require(digits >= 1 && digits <= 7, "a plain text has one to seven digits", input);

    if (value != 0) {
        const double shown = std::strtod(text.c_str(), nullptr);
        require(shown == std::strtod(sevenDigits(value).c_str(), nullptr),
                "a plain text is the exact value rounded to seven digits", input);
    }

    // What the data set file and the screen keep of the value.
    const float read = lpda::numberFromLine(text);
    require(std::fabs(static_cast<double>(read) - value) <= 1e-6 * std::fabs(value),
            "a plain text reads back within one part in a million", input);
    require(sameBits(lpda::numberFromLine(lpda::plainNumberText(read)), read),
            "a value read from its plain text reads back unchanged", input);
}

void checkMasked(std::string_view mask, float value, std::string_view input) {
    const std::string field = lpda::formatNumber(mask, value);
    require(!field.empty(), "every value has a masked text", input);
    if (!std::isfinite(value)) {
        return;
    }
    const std::size_t fieldStart = mask.find_first_of("#.");
    const std::string_view lead = mask.substr(0, fieldStart);
    require(field.compare(0, lead.size(), lead) == 0, "the mask's lead is copied", input);

    const bool overflow = field.find('%') != std::string::npos;
    require(overflow ? field.size() > mask.size() : field.size() == mask.size(),
            "a field keeps the mask's width unless it is widened and marked", input);
    require((field.find('-') != std::string::npos) == (value < 0),
            "a field shows a minus exactly for a negative value", input);

    const std::size_t maskPoint = mask.find('.');
    const auto decimals =
        maskPoint == std::string_view::npos
            ? std::size_t{0}
            : static_cast<std::size_t>(std::count(mask.begin() + maskPoint + 1, mask.end(), '#'));
    const std::size_t point = field.find('.');
    if (maskPoint == std::string_view::npos) {
        require(point == std::string::npos, "a mask without a point gives no point", input);
    } else {
        require(point != std::string::npos && field.size() - point - 1 == decimals,
                "every decimal position is filled", input);
    }

    std::string digits = field.substr(lead.size());
    if (overflow) {
        digits.erase(digits.find('%'), 1);
    }
    const double shown = std::strtod(digits.c_str(), nullptr);
    // Half a unit of the last decimal, and the first rounding to 18 digits.
    const double tolerance = 0.5 * std::pow(10.0, -static_cast<double>(decimals)) * (1 + 1e-9) +
                             1e-15 * std::fabs(value);
    require(std::fabs(shown - value) <= tolerance, "a field holds the value to its last decimal",
            input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
    const auto value = std::bit_cast<float>(bytes);
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    checkPlainText(value, input);
    for (const std::string_view mask : masks) {
        checkMasked(mask, value, input);
    }
    return 0;
}
