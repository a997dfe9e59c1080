/*
 * Turns the raw texts of environment variables into window settings. A null pointer, which getenv
 * gives for an unset variable, is sorted out before any text is read, and text that does not parse
 * counts as no request, so the caller falls back on its own choice.
 */
#include "kurvbild/viewer_settings.h"

#include <charconv>
#include <string_view>

namespace kurvbild {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads the whole text or nothing: "1.5" and "2x" leave characters over, and a number too large
// for int reports an error.
std::optional<int> wholeNumber(std::string_view text) {
    text = trimmed(text);
    // from_chars takes a minus sign but no plus sign, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> requestedWindowScale(const char* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::optional<int> scale = wholeNumber(value);
    // Out of range is refused, not clamped: "17" gives nothing rather than 16.
    if (!scale || *scale < 1 || *scale > 16) {
        return std::nullopt;
    }
    return scale;
}

bool fullScreenRequested(const char* value) {
    return value != nullptr && trimmed(value) == "1";
}

std::optional<WindowPosition> requestedWindowPosition(const char* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string_view text = trimmed(value);
    if (text == "center" || text == "centre" || text == "centered") {
        return WindowPosition{.centred = true};
    }
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    // Split at the first comma: " 100, -50" gives x 100 and y -50, while "1,2,3" fails because
    // "2,3" is no whole number.
    const std::optional<int> x = wholeNumber(text.substr(0, comma));
    const std::optional<int> y = wholeNumber(text.substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return WindowPosition{.x = *x, .y = *y};
}

}  // namespace kurvbild
