// Where a screen shows a text in the game's own 8 x 8 font, whatever its colour: each glyph's set
// pixels in one colour, every other pixel of its cell in another. For tests that read what the
// game wrote, from the headless screen or from a screenshot of its window. Header-only; its
// program links the platform's core, which holds the font.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video/font8x8.h"

namespace screentext {

// True when the text stands anywhere on the width x height pixels (only their low 24 bits count),
// a space being any cell at all.
inline bool showsText(const uint32_t* pixels, int width, int height, const std::string& text) {
  const auto& glyphs = platform::fontGlyphs();
  constexpr int CELL = platform::GLYPH_SIZE;
  const int length = static_cast<int>(text.size());
  const auto at = [&](int x, int y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] &
           0xFFFFFFu;
  };
  const auto cellHolds = [&](int left, int top, unsigned char c) {
    const platform::Glyph& glyph = glyphs[c];
    bool inked = false;
    uint32_t ink = 0;
    for (int row = 0; row < CELL; ++row) {
      for (int column = 0; column < CELL; ++column) {
        if ((glyph[static_cast<size_t>(row)] & (0x80u >> column)) == 0) continue;
        const uint32_t pixel = at(left + column, top + row);
        if (inked && pixel != ink) return false;
        inked = true;
        ink = pixel;
      }
    }
    for (int row = 0; row < CELL; ++row) {
      for (int column = 0; column < CELL; ++column) {
        if ((glyph[static_cast<size_t>(row)] & (0x80u >> column)) != 0) continue;
        if (at(left + column, top + row) == ink) return false;
      }
    }
    return true;
  };
  for (int y = 0; y + CELL <= height; ++y) {
    for (int x = 0; x + CELL * length <= width; ++x) {
      int i = 0;
      while (i < length && (text[static_cast<size_t>(i)] == ' ' ||
                            cellHolds(x + CELL * i, y,
                                      static_cast<unsigned char>(text[static_cast<size_t>(i)])))) {
        ++i;
      }
      if (i == length && length > 0) return true;
    }
  }
  return false;
}

}  // namespace screentext
