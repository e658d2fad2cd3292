// The built-in 8 x 8 font: one glyph per byte value, eight rows of eight pixels, the row's top bit
// the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int GLYPH_SIZE = 8;

using Glyph = std::array<uint8_t, GLYPH_SIZE>;

// Indexed by the byte value of the character, read as unsigned.
const std::array<Glyph, 256>& fontGlyphs();

}  // namespace platform
