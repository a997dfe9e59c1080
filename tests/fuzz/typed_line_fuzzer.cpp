// numberFromLine and textFromLine on arbitrary typed lines: they never fail, a number is
// always finite, a comma ends either reading, and a sign in front only negates.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/number_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view withoutLead(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t\n");
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

/// Plain digits with at most one point and at most 18 digits: every digit takes part, so
/// the value is the decimal rounded once to binary32, as strtof rounds it.
bool isShortPlainDecimal(std::string_view line) {
    std::size_t digits = 0;
    bool point = false;
    for (const char c : line) {
        if (c == '.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= 18;
}

void checkNumber(std::string_view line) {
    const float number = lpda::numberFromLine(line);
    require(std::isfinite(number), "a typed number is finite", line);

    const std::size_t comma = line.find(',');
    if (comma != std::string_view::npos) {
        require(sameBits(lpda::numberFromLine(line.substr(0, comma)), number),
                "a comma ends the number", line);
    }

    const std::string_view rest = withoutLead(line);
    if (!rest.empty() && (isDigit(rest.front()) || rest.front() == '.')) {
        const float negated = lpda::numberFromLine("-" + std::string(rest));
        require(number == 0.0f ? negated == 0.0f : sameBits(negated, -number),
                "a minus sign negates the number", line);
    }

    if (isShortPlainDecimal(line)) {
        const std::string text(line);
        require(sameBits(number, std::strtof(text.c_str(), nullptr)),
                "a short decimal is rounded to the nearest binary32", line);
    }
}

void checkText(std::string_view line) {
    const std::string text = lpda::textFromLine(line);
    require(line.find(text) != std::string_view::npos, "the text is a piece of the line", line);

    const std::string_view rest = withoutLead(line);
    const bool quoted = !rest.empty() && rest.front() == '"';
    if (quoted) {
        require(text.find('"') == std::string::npos, "a quoted text holds no quote", line);
    } else {
        require(text == rest.substr(0, rest.find(',')),
                "an unquoted text runs from its first character to the comma", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    checkNumber(line);
    checkText(line);
    return 0;
}
