#include "console/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace lpda {

namespace {

// A non-negative decimal 0.d1d2...dn x 10^pointPosition; no digits means zero.
struct DecimalDigits {
    std::string digits;
    int pointPosition = 0;
};

// A tiny unsigned big integer in base 10^9, enough for any binary32 value times 5^149.
class BigDecimalInteger {
  public:
    explicit BigDecimalInteger(std::uint32_t value) {
        limbs_.push_back(value % kBase);
        if (value >= kBase) {
            limbs_.push_back(value / kBase);
        }
    }

    void multiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }

    std::string decimalText() const {
        std::string text = std::to_string(limbs_.back());
        for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
            const std::string part = std::to_string(*it);
            text.append(9 - part.size(), '0');
            text += part;
        }
        return text;
    }

  private:
    static constexpr std::uint32_t kBase = 1'000'000'000;
    std::vector<std::uint32_t> limbs_;  // least significant first
};

// The exact decimal expansion of a finite binary32 magnitude: every binary fraction ends in
// decimal, so this never rounds. Trailing zeros are dropped.
DecimalDigits exactDigits(float magnitude) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitude) & 0x7FFF'FFFFu;
    const auto biasedExponent = static_cast<int>(bits >> 23);
    std::uint32_t mantissa = bits & 0x7F'FFFFu;
    int binaryExponent = -149;  // denormals: mantissa x 2^-149
    if (biasedExponent != 0) {
        mantissa |= 0x80'0000u;
        binaryExponent = biasedExponent - 150;
    }
    if (mantissa == 0) {
        return {};
    }
    // magnitude = mantissa x 2^e; for e < 0 that is mantissa x 5^-e x 10^e.
    BigDecimalInteger number(mantissa);
    const int factorCount = binaryExponent < 0 ? -binaryExponent : binaryExponent;
    const std::uint32_t factor = binaryExponent < 0 ? 5 : 2;
    for (int i = 0; i < factorCount; ++i) {
        number.multiplyBy(factor);
    }
    DecimalDigits result;
    result.digits = number.decimalText();
    result.pointPosition = static_cast<int>(result.digits.size());
    if (binaryExponent < 0) {
        result.pointPosition += binaryExponent;
    }
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    return result;
}

// Keeps the first `keep` significant digits; the first dropped digit decides, 5 or more
// rounds the magnitude up. A carry out of the top digit moves the point.
void roundToDigits(DecimalDigits& value, int keep) {
    const int length = static_cast<int>(value.digits.size());
    if (keep >= length) {
        return;
    }
    if (keep < 0) {
        value = {};  // the first dropped digit is a leading zero
        return;
    }
    const bool roundUp = value.digits[static_cast<std::size_t>(keep)] >= '5';
    value.digits.resize(static_cast<std::size_t>(keep));
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && value.digits[static_cast<std::size_t>(i)] == '9') {
            value.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++value.digits[static_cast<std::size_t>(i)];
        } else {
            value.digits.insert(value.digits.begin(), '1');
            ++value.pointPosition;
        }
    }
    while (!value.digits.empty() && value.digits.back() == '0') {
        value.digits.pop_back();
    }
    if (value.digits.empty()) {
        value.pointPosition = 0;
    }
}

// The digit of weight 10^(pointPosition - 1 - index); zero outside the held digits.
char digitAt(const DecimalDigits& value, int index) {
    if (index < 0 || index >= static_cast<int>(value.digits.size())) {
        return '0';
    }
    return value.digits[static_cast<std::size_t>(index)];
}

// Neither NaN nor the infinities occur in a design, but any bit pattern must print:
// they read " nan ", " inf " and "-inf ", like C's own texts for them.
std::string nonFiniteText(float value) {
    if (std::isnan(value)) {
        return "nan";
    }
    return std::signbit(value) ? "-inf" : "inf";
}

bool isSkippedLead(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

std::size_t skipLead(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isSkippedLead(line[i])) {
        ++i;
    }
    return i;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string plainNumberText(float value) {
    if (!std::isfinite(value)) {
        const std::string text = nonFiniteText(value);
        return (text.front() == '-' ? "" : " ") + text + " ";
    }
    DecimalDigits decimal = exactDigits(value);
    if (decimal.digits.empty()) {
        return " 0 ";  // negative zero too: zero has no sign
    }
    roundToDigits(decimal, 7);
    const int k = static_cast<int>(decimal.digits.size());
    const int e = decimal.pointPosition;

    std::string text = std::signbit(value) ? "-" : " ";
    if (e <= 7 && k - e <= 7) {
        if (e >= k) {
            text += decimal.digits;
            text.append(static_cast<std::size_t>(e - k), '0');
        } else if (e > 0) {
            text += decimal.digits.substr(0, static_cast<std::size_t>(e));
            text += '.';
            text += decimal.digits.substr(static_cast<std::size_t>(e));
        } else {
            text += '.';
            text.append(static_cast<std::size_t>(-e), '0');
            text += decimal.digits;
        }
    } else {
        text += decimal.digits.front();
        if (k > 1) {
            text += '.';
            text += decimal.digits.substr(1);
        }
        const int exponent = e - 1;
        text += exponent < 0 ? "E-" : "E+";
        text += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    text += ' ';
    return text;
}

std::string formatNumber(std::string_view mask, float value) {
    const std::size_t fieldStart = mask.find_first_of("#.");
    const std::string_view lead = mask.substr(0, std::min(fieldStart, mask.size()));

    int integerPositions = 0;
    int decimalPositions = 0;
    bool hasPoint = false;
    std::size_t fieldEnd = lead.size();
    while (fieldEnd < mask.size()) {
        const char c = mask[fieldEnd];
        if (c == '#') {
            ++(hasPoint ? decimalPositions : integerPositions);
        } else if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            break;
        }
        ++fieldEnd;
    }
    const std::string_view trail = mask.substr(fieldEnd);
    const auto width = static_cast<std::size_t>(fieldEnd - lead.size());

    std::string body;
    if (!std::isfinite(value)) {
        // Marked like any value that does not fit, but kept in the column.
        body = "%" + nonFiniteText(value);
    } else {
        // 18 significant digits first, then the mask's last decimal: the two roundings are
        // the rule, not an accident, so a value just below a tie may still round up.
        DecimalDigits decimal = exactDigits(value);
        const bool exactZero = decimal.digits.empty();
        roundToDigits(decimal, 18);
        roundToDigits(decimal, decimal.pointPosition + decimalPositions);
        const bool negative = std::signbit(value) && !exactZero;

        if (negative) {
            body += '-';
        }
        if (exactZero) {
            body += '0';  // zero counts as one integer digit, even without integer positions
        } else if (decimal.pointPosition > 0 && !decimal.digits.empty()) {
            for (int i = 0; i < decimal.pointPosition; ++i) {
                body += digitAt(decimal, i);
            }
        } else if (integerPositions > 0) {
            body += '0';
        }
        if (hasPoint) {
            body += '.';
            for (int i = 0; i < decimalPositions; ++i) {
                body += digitAt(decimal, decimal.pointPosition + i);
            }
        }
        if (body.size() > width) {
            body.insert(body.begin(), '%');
        }
    }
    std::string result(lead);
    if (body.size() < width) {
        result.append(width - body.size(), ' ');
    }
    result += body;
    result += trail;
    return result;
}

float numberFromLine(std::string_view line) {
    std::size_t i = skipLead(line);
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }

    // Up to 18 significant digits take part; later integer digits only scale the value.
    constexpr int kMaxSignificant = 18;
    std::string significant;
    long long decimalExponent = 0;  // value = significant x 10^decimalExponent
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!isDigit(c)) {
            break;
        }
        anyDigit = true;
        if (significant.empty() && c == '0') {
            if (seenPoint) {
                --decimalExponent;
            }
            continue;
        }
        if (static_cast<int>(significant.size()) < kMaxSignificant) {
            significant += c;
            if (seenPoint) {
                --decimalExponent;
            }
        } else if (!seenPoint) {
            ++decimalExponent;
        }
    }
    if (!anyDigit) {
        return 0.0f;
    }

    if (i < line.size() && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < line.size() && (line[j] == '+' || line[j] == '-')) {
            exponentNegative = line[j] == '-';
            ++j;
        }
        if (j < line.size() && isDigit(line[j])) {
            // Saturates far beyond any binary32 exponent, so a long digit run cannot overflow.
            long long typedExponent = 0;
            for (; j < line.size() && isDigit(line[j]); ++j) {
                typedExponent = std::min(typedExponent * 10 + (line[j] - '0'), 1'000'000LL);
            }
            decimalExponent += exponentNegative ? -typedExponent : typedExponent;
        }
        // An exponent letter without digits ends the number before it.
    }

    // Zero has no sign in a design record.
    if (significant.empty()) {
        return 0.0f;
    }
    const long long magnitudeExponent =
        decimalExponent + static_cast<long long>(significant.size());  // 0.ddd x 10^this
    constexpr float kLargest = std::numeric_limits<float>::max();
    if (magnitudeExponent > 40) {
        return negative ? -kLargest : kLargest;
    }
    if (magnitudeExponent < -50) {
        return 0.0f;
    }

    // Rounded once, straight from the decimal to binary32, so no double rounding happens.
    const std::string cleaned = significant + "e" + std::to_string(decimalExponent);
    float magnitude = 0.0f;
    const auto [end, error] =
        std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), magnitude);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        magnitude = magnitudeExponent > 0 ? kLargest : 0.0f;
    } else if (std::isinf(magnitude)) {
        magnitude = kLargest;
    }
    if (magnitude == 0.0f) {
        return 0.0f;
    }
    return negative ? -magnitude : magnitude;
}

std::string textFromLine(std::string_view line) {
    const std::string_view rest = line.substr(skipLead(line));
    if (!rest.empty() && rest.front() == '"') {
        const std::string_view quoted = rest.substr(1);
        return std::string(quoted.substr(0, quoted.find('"')));
    }
    return std::string(rest.substr(0, rest.find(',')));
}

double roundDown(double value) {
    return std::floor(value);
}

}  // namespace lpda
