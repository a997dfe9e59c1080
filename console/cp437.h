// Code page 437: the character set of every screen text, typed line and data set file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lpda {

/// Converts UTF-8 to code page 437 bytes. Characters without a code page 437 form become '?';
/// malformed UTF-8 bytes are taken as code page 437 bytes unchanged.
std::string cp437FromUtf8(std::string_view utf8);

/// Converts code page 437 bytes to UTF-8 (the full table, box and block characters included;
/// codes 0 to 31 map to their glyph characters, e.g. 0x0D to U+266A).
std::string utf8FromCp437(std::string_view cp437);

/// The Unicode code point of one code page 437 code.
char32_t codePointOfCp437(std::uint8_t code);

/// Streaming UTF-8 decoder for a child's output: bytes may arrive split anywhere.
/// Control codes 0 to 31 stay as they are (a teletype acts on them).
class Utf8ToCp437Stream {
  public:
    /// Appends the code page 437 form of the complete characters in `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);

  private:
    std::string pending_;
};

/// "Boomlänge ="_cp: a screen text written in UTF-8 in the source, as code page 437 bytes.
std::string operator""_cp(const char* utf8, std::size_t length);

}  // namespace lpda
