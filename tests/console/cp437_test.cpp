/*
 * Checks the conversion between UTF-8 and code page 437 in both directions, for whole strings and
 * for output that arrives in pieces. The two directions are not mirror images: control codes pass
 * into the code page unchanged, but on the way back they become the characters of their glyphs.
 * Characters without a code turn into a question mark, whereas malformed bytes are kept as they
 * are. The stream must give the same result as the whole-string function wherever the input is
 * cut, so it holds back an unfinished character between calls.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using lpda::codePointOfCp437;
using lpda::cp437FromUtf8;
using lpda::utf8FromCp437;
using lpda::operator""_cp;

std::string hex(std::string_view bytes) {
    std::string text;
    char part[4];
    for (const char c : bytes) {
        // Two digits, a blank and the NUL fill the four bytes of part. Without the cast a byte
        // such as 0x84 could be negative as a char and print as FFFFFF84, cut off by the buffer
        // size.
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(c));
        text += part;
    }
    return text;
}

struct CharacterCase {
    const char* utf8;
    std::uint8_t code;
};

// The characters the screens, typed answers and data set files use.
const std::vector<CharacterCase> kProgramCharacters = {
    {"ä", 0x84}, {"ö", 0x94}, {"ü", 0x81}, {"Ä", 0x8E}, {"Ö", 0x99}, {"Ü", 0x9A},
    {"ß", 0xE1}, {"█", 0xDB}, {"▌", 0xDD}, {"▀", 0xDF}, {"▄", 0xDC}, {"│", 0xB3},
    {"┘", 0xD9}, {"°", 0xF8}, {"µ", 0xE6}, {"─", 0xC4}, {"┌", 0xDA}, {"┐", 0xBF},
    {"└", 0xC0}, {"═", 0xCD}, {"║", 0xBA}, {"░", 0xB0}, {"■", 0xFE}, {"±", 0xF1},
};

TEST(Cp437, ConvertsTheProgramsCharactersBothWays) {
    for (const auto& c : kProgramCharacters) {
        SCOPED_TRACE(c.utf8);
        const std::string code(1, static_cast<char>(c.code));
        EXPECT_EQ(cp437FromUtf8(c.utf8), code);
        EXPECT_EQ(utf8FromCp437(code), c.utf8);
    }
}

TEST(Cp437, MatchesTheCodePageAtItsLandmarks) {
    // Where characters look alike, the table fixes which one a code stands for: 0xE1 is the sharp
    // s and not beta, 0xE6 the micro sign and not Greek mu.
    const std::vector<std::pair<std::uint8_t, char32_t>> cases = {
        {0x00, U'\u0000'}, {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1F, U'\u25BC'},
        {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xA8, U'\u00BF'},
        {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xC5, U'\u253C'}, {0xCE, U'\u256C'},
        {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEA, U'\u03A9'},
        {0xF8, U'\u00B0'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFC, U'\u207F'},
        {0xFD, U'\u00B2'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [code, codePoint] : cases) {
        SCOPED_TRACE(hex(std::string(1, static_cast<char>(code))));
        EXPECT_EQ(codePointOfCp437(code), codePoint);
    }
}

TEST(Cp437, EveryCodeHasItsOwnCharacterAndComesBack) {
    std::set<char32_t> seen;
    // The counter is wider than a byte, because a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned code = 0; code < 256; ++code) {
        const std::string byte(1, static_cast<char>(code));
        SCOPED_TRACE(hex(byte));
        // insert() reports false for a value already in the set, so two codes with the same
        // character are found here.
        EXPECT_TRUE(seen.insert(codePointOfCp437(static_cast<std::uint8_t>(code))).second)
            << "code point used twice";
        EXPECT_EQ(cp437FromUtf8(utf8FromCp437(byte)), byte);
    }
}

TEST(Cp437, RoundTripsScreenTexts) {
    const std::vector<std::string> texts = {
        "Boomlänge =", "Verkürzungsfaktor τ", "Größe  ÄÖÜ äöü ß",
        "█▌▀▄ │┘ 45°", "┌──┐ └──┘",           std::string("a\0b", 3),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8FromCp437(cp437FromUtf8(text)), text);
    }
}

TEST(Cp437, KeepsControlCharactersAndAscii) {
    const std::string controls("\r\n\t\b\x1b\x07", 6);
    // Control codes do not survive a round trip that starts in UTF-8: a carriage return stays 0x0D
    // here, but utf8FromCp437 turns 0x0D into a note character.
    EXPECT_EQ(cp437FromUtf8(controls), controls);
    EXPECT_EQ(cp437FromUtf8(std::string_view("\0", 1)), std::string(1, '\0'));
    const std::string ascii = "INI.DAT 144 ~";
    EXPECT_EQ(cp437FromUtf8(ascii), ascii);
    EXPECT_EQ(cp437FromUtf8("☺♪◙"), "\x01\x0D\x0A");  // the glyph characters give their codes
    // Back to UTF-8 the codes are what the font draws for them.
    EXPECT_EQ(utf8FromCp437("\r\n\x1b"), "♪◙←");
}

TEST(Cp437, ReplacesUnmappableCharactersWithOneQuestionMarkEach) {
    // Replacement goes by code point, not by byte or visible character: the four bytes of the
    // emoji give one mark, and a combining accent gives its own mark behind the letter.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"€", "?"}, {"中文", "??"}, {"😀", "?"}, {"a\u0301", "a?"}, {"x€y", "x?y"},
    };
    for (const auto& [utf8, expected] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(cp437FromUtf8(utf8), expected);
    }
}

TEST(Cp437, TakesLookalikesForTheirGlyphs) {
    // These mappings go one way only. Back in UTF-8 the codes 0xE1 and 0xE6 give the sharp s and
    // the micro sign.
    EXPECT_EQ(cp437FromUtf8("β"), "\xE1");
    EXPECT_EQ(cp437FromUtf8("μ"), "\xE6");
    EXPECT_EQ(cp437FromUtf8("Ω"), "\xEA");  // ohm sign
}

TEST(Cp437, PassesMalformedUtf8ThroughAsCodePageBytes) {
    const std::vector<std::string> cases = {
        "L\x84nge",          // already code page 437
        "\xC3",              // cut off at the end
        "\xC3(",             // no continuation byte
        "\xC0\xAF",          // overlong form of '/'
        "\xE0\x80\xAF",      // overlong three-byte form
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80",          // no such lead byte
        "\x80\xBF",          // continuation bytes alone
        "\xE2\x94",          // a box character cut short
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(hex(bytes));
        // Malformed input comes back byte for byte, without question marks, so text already in the
        // code page survives a second conversion.
        EXPECT_EQ(cp437FromUtf8(bytes), bytes);
    }
    EXPECT_EQ(cp437FromUtf8("\xC3\xC3\xA4"), "\xC3\x84");  // a bad byte does not eat the next
}

TEST(Cp437, LiteralGivesCodePageBytes) {
    EXPECT_EQ("Boomlänge ="_cp, "Booml\x84nge =");
    EXPECT_EQ("█"_cp, "\xDB");
}

// ---------------------------------------------------------------------------------------------
// The stream for a child's output

TEST(Utf8ToCp437Stream, JoinsCharactersSplitAtAnyByte) {
    const std::string text = "Länge █ 😀 °\r\n";
    const std::string whole = cp437FromUtf8(text);
    // Runs up to and including the size, so that an empty first and an empty second piece are
    // covered too. The text has characters of one to four bytes, and each split gets a fresh
    // stream because the stream keeps state.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        lpda::Utf8ToCp437Stream stream;
        std::string out;
        stream.feed(std::string_view(text).substr(0, split), out);
        stream.feed(std::string_view(text).substr(split), out);
        EXPECT_EQ(out, whole);
    }
}

TEST(Utf8ToCp437Stream, HoldsAnIncompleteCharacterUntilItEnds) {
    lpda::Utf8ToCp437Stream stream;
    std::string out;
    stream.feed("\xF0\x9F", out);
    EXPECT_EQ(out, "");
    stream.feed("\x98", out);
    EXPECT_EQ(out, "");
    // 0x80 is the fourth and last byte of the emoji, so only now can its single question mark be
    // written, followed by the exclamation mark.
    stream.feed("\x80!", out);
    EXPECT_EQ(out, "?!");
}

TEST(Utf8ToCp437Stream, ReleasesAStartThatTurnsOutMalformed) {
    lpda::Utf8ToCp437Stream stream;
    std::string out;
    stream.feed("a\xE2", out);
    EXPECT_EQ(out, "a");
    // The b cannot continue the character begun by 0xE2, so the held byte is released unchanged
    // and in front of it.
    stream.feed("b\xC3\xA4", out);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape \xE2.
    EXPECT_EQ(out,
              "a\xE2"
              "b\x84");
}

TEST(Utf8ToCp437Stream, LeavesControlCodesForTheTeletype) {
    lpda::Utf8ToCp437Stream stream;
    std::string out;
    // The length of 20 is 14 letters and blanks plus six control codes; without it the text would
    // end before the final NUL.
    stream.feed(std::string_view("File Not Found\r\n\b\t\x07\0", 20), out);
    EXPECT_EQ(out, std::string("File Not Found\r\n\b\t\x07\0", 20));
}

}  // namespace
