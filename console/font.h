// The standard VGA 8 x 16 font of code page 437, generated at build time from the system's
// console font.
#pragma once

#include <array>
#include <cstdint>

namespace lpda {

/// One glyph: 16 rows, the leftmost pixel in the highest bit.
using Glyph = std::array<std::uint8_t, 16>;

/// The 256 glyphs in code page 437 order.
extern const std::array<Glyph, 256> vgaFont;

}  // namespace lpda
