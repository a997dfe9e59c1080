/*
 * Checks command-line texts before they are used, by building CLI11 validators that answer with an
 * empty string to accept a text or with a translated message to refuse it. The numeric checks run
 * in two stages: a hand-written scan settles the form, then std::from_chars supplies the value
 * that is compared with a limit. Messages that quote the user's text pass it through one function
 * that shortens and escapes it. The validators share no mutable state, so they can be built and
 * run in any order.
 */
#include "lpda/command/option_checks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "console/translation.h"
#include "lpda/antenna/design_input.h"
#include "nec/nec_model.h"

namespace lpda::cli {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The digits from `position` on; how many there were.
std::size_t skipDigits(const std::string& text, std::size_t& position) {
    // The caller's position moves past the digits, so successive calls walk along the text; a
    // count of 0 leaves it where it was.
    const std::size_t start = position;
    while (position < text.size() && isDigit(text[position])) {
        ++position;
    }
    return position - start;
}

/// Whether the whole text is a decimal number: a sign, digits with at most one point (a
/// digit on one side of it at least), and an exponent of decimal digits.
bool decimalForm(const std::string& text) {
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        ++position;
    }
    // Digits on both sides of the point add to one count, so "5." and ".5" pass while "." and "+"
    // fail below.
    std::size_t digits = skipDigits(text, position);
    if (position < text.size() && text[position] == '.') {
        ++position;
        digits += skipDigits(text, position);
    }
    if (digits == 0) {
        return false;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            ++position;
        }
        if (skipDigits(text, position) == 0) {
            return false;
        }
    }
    // Anything left over refuses the text: "12mm" stops at position 2 of 4, and "0x10" stops at
    // the x.
    return position == text.size();
}

/// The value of a text decimalForm accepts; none beyond the range of a double.
std::optional<double> decimalValue(const std::string& text) {
    // from_chars reads no "+"; the form has at most one sign.
    const std::size_t first = !text.empty() && text.front() == '+' ? 1 : 0;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data() + first, text.data() + text.size(), value);
    // A form that passed can still fail here: "1e999" is well formed but exceeds a double, and
    // from_chars reports that as an error.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The form is tested before the range so that each fault gets its own message. An empty result
// guarantees that decimalValue holds a value, which the validators below rely on when they
// dereference it without a test.
std::string numberProblem(const std::string& text) {
    if (text.empty()) {
        return tr("needs a number, not an empty text");
    }
    if (!decimalForm(text)) {
        return shownArgument(text) + tr(" is no decimal number");
    }
    if (!decimalValue(text)) {
        return shownArgument(text) + tr(" is out of range");
    }
    return {};
}

}  // namespace

std::string shownArgument(const std::string& text) {
    // The limit counts bytes of the input, not of the output, where an escaped byte takes four
    // characters.
    constexpr std::size_t shownBytes = 40;
    std::string shown;
    for (std::size_t index = 0; index < text.size() && index < shownBytes; ++index) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, fall below
        // 0x20 and be escaped, spoiling UTF-8 text.
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += text[index];
        }
    }
    if (text.size() > shownBytes) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

CLI::Validator decimalNumber() {
    return CLI::Validator([](std::string& text) { return numberProblem(text); }, "");
}

CLI::Validator positiveNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (std::string problem = numberProblem(text); !problem.empty()) {
                return problem;
            }
            // Zero is refused along with negatives, "-0" included, since it compares equal to 0.
            if (!(*decimalValue(text) > 0)) {
                return tr("must be above 0, not ") + shownArgument(text);
            }
            return {};
        },
        "");
}

// Checks the form alone and sets no limit on size or sign: "-5" and "+07" pass, "5.0" and "1e3" do
// not.
CLI::Validator decimalWholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.empty()) {
                return tr("needs a whole number, not an empty text");
            }
            // Starting after the sign makes a lone "-" fail, because no digits follow it.
            std::size_t position = text.front() == '+' || text.front() == '-' ? 1 : 0;
            if (skipDigits(text, position) == 0 || position != text.size()) {
                return shownArgument(text) + tr(" is no whole decimal number");
            }
            return {};
        },
        "");
}

CLI::Validator elementDiameter() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (std::string problem = numberProblem(text); !problem.empty()) {
                return problem;
            }
            // The limit itself is accepted.
            if (!(*decimalValue(text) >= leastDiameterMm)) {
                return tr("the element diameter must be at least ") +
                       nec::numberText(leastDiameterMm) + tr(" mm, not ") + shownArgument(text) +
                       tr(" (the deck holds the wire radius to the micrometre)");
            }
            return {};
        },
        "");
}

namespace {

// Both ends of the range are accepted. The lambda keeps only the pointer `what`, so the characters
// must outlive the validator; they are translated when a text is refused, not when the validator
// is built.
CLI::Validator impedanceWithin(const char* what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            if (std::string problem = numberProblem(text); !problem.empty()) {
                return problem;
            }
            const double ohm = *decimalValue(text);
            if (!(ohm >= leastReferenceOhm && ohm <= largestReferenceOhm)) {
                return tr(what) + nec::numberText(leastReferenceOhm) + tr(" and ") +
                       nec::numberText(largestReferenceOhm) + tr(" ohm, not ") +
                       shownArgument(text);
            }
            return {};
        },
        "");
}

}  // namespace

CLI::Validator referenceImpedance() {
    return impedanceWithin(N_("the SWR's reference impedance lies between "));
}

CLI::Validator feedImpedance() {
    return impedanceWithin(N_("the impedance at the feed point lies between "));
}

CLI::Validator dataSetName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            try {
                // Called only for its exception: the result is dropped, and a DesignError's text
                // becomes the refusal.
                dataSetNamed(text);
            } catch (const DesignError& error) {
                return error.what();
            }
            return {};
        },
        "");
}

// Looks at the name only and opens nothing, so an unwritable path is not noticed here. With
// `standardOutput` true, "-" passes like any other name.
CLI::Validator outputFileName(bool standardOutput) {
    return CLI::Validator(
        [standardOutput](std::string& text) -> std::string {
            if (text.empty()) {
                return standardOutput ? tr("needs a file name (or - for standard output)")
                                      : tr("needs a file name");
            }
            if (text == "-" && !standardOutput) {
                return tr("- is refused: standard output carries the table; name a file");
            }
            return {};
        },
        "");
}

}  // namespace lpda::cli
