#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lpda {

namespace {

// The code page as the VGA font draws it: codes 1 to 31 and 127 are glyphs, not controls.
constexpr std::array<char32_t, 256> kCodePoints = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

struct Reverse {
    char32_t codePoint;
    std::uint8_t code;
};

// Characters that look the same as a code page 437 glyph and are typed for it in practice.
constexpr std::array<Reverse, 7> kAliases = {{
    {U'\u03B2', 0xE1},  // Greek beta, drawn as the sharp s
    {U'\u03BC', 0xE6},  // Greek mu, drawn as the micro sign
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2208', 0xEE},  // element of
    {U'\u2205', 0xED},  // empty set
    {U'\u2300', 0xED},  // diameter sign
    {U'\u2211', 0xE4},  // n-ary sum
}};

// Glyph code points of codes 1 to 31 and 127 to 255, plus the aliases, sorted for lookup.
constexpr auto kReverse = [] {
    std::array<Reverse, 31 + 129 + kAliases.size()> entries{};
    std::size_t n = 0;
    for (unsigned code = 1; code < 256; ++code) {
        if (code < 0x20 || code >= 0x7F) {
            entries[n++] = {kCodePoints[code], static_cast<std::uint8_t>(code)};
        }
    }
    for (const auto& alias : kAliases) {
        entries[n++] = alias;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Reverse& a, const Reverse& b) { return a.codePoint < b.codePoint; });
    return entries;
}();

std::optional<std::uint8_t> codeOfCodePoint(char32_t codePoint) {
    // ASCII, its control characters included, is code page 437 as it stands.
    if (codePoint < 0x80) {
        return static_cast<std::uint8_t>(codePoint);
    }
    const auto it = std::lower_bound(
        kReverse.begin(), kReverse.end(), codePoint,
        [](const Reverse& entry, char32_t wanted) { return entry.codePoint < wanted; });
    if (it != kReverse.end() && it->codePoint == codePoint) {
        return it->code;
    }
    return std::nullopt;
}

enum class DecodeStatus { complete, incomplete, malformed };

struct Decoded {
    DecodeStatus status;
    char32_t codePoint = 0;
    std::size_t length = 1;
};

// One UTF-8 character at `at`, strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF. A valid start cut off by the end of the bytes is `incomplete`.
Decoded decodeAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {DecodeStatus::complete, lead, 1};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;  // the range allowed for the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {DecodeStatus::malformed};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return {DecodeStatus::incomplete};
        }
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return {DecodeStatus::malformed};
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return {DecodeStatus::complete, codePoint, length};
}

void appendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Converts `bytes` and returns where an incomplete final character starts (or the end);
// `keepIncomplete` false converts such a tail byte by byte like any malformed input.
std::size_t convert(std::string_view bytes, std::string& out, bool keepIncomplete) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Decoded decoded = decodeAt(bytes, at);
        switch (decoded.status) {
            case DecodeStatus::complete:
                out += static_cast<char>(codeOfCodePoint(decoded.codePoint).value_or('?'));
                at += decoded.length;
                break;
            case DecodeStatus::incomplete:
                if (keepIncomplete) {
                    return at;
                }
                [[fallthrough]];
            case DecodeStatus::malformed:
                // Not UTF-8 after all: most likely code page 437 already.
                out += bytes[at];
                ++at;
                break;
        }
    }
    return at;
}

}  // namespace

std::string cp437FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    convert(utf8, out, false);
    return out;
}

std::string utf8FromCp437(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (const char c : cp437) {
        appendUtf8(kCodePoints[static_cast<unsigned char>(c)], out);
    }
    return out;
}

char32_t codePointOfCp437(std::uint8_t code) {
    return kCodePoints[code];
}

void Utf8ToCp437Stream::feed(std::string_view bytes, std::string& out) {
    pending_.append(bytes);
    const std::size_t consumed = convert(pending_, out, true);
    pending_.erase(0, consumed);
}

std::string operator""_cp(const char* utf8, std::size_t length) {
    return cp437FromUtf8(std::string_view(utf8, length));
}

}  // namespace lpda
