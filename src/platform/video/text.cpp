// Text in the built-in font, written straight into the screen's words.
#include <algorithm>
#include <cstdint>

#include "platform/video/font8x8.h"
#include "platform/graphics.h"
#include "platform/screen_access.h"
#include "platform/screen_state.h"

// Clips the text's single line of cells to the screen's rows once, then walks the bytes, clipping
// each glyph by column; a newline is drawn as a glyph like other bytes.
void drawText(const char* text, int x, int y, uint32_t colour) {
  if (text == nullptr) return;
  using platform::GLYPH_SIZE;
  using platform::SCREEN_HEIGHT;
  using platform::SCREEN_WIDTH;
  // Rows of the cells that fall on the screen; 64-bit so that no position can overflow.
  const int64_t top = y;
  // With y = -3 rows 3 to 7 are drawn; with y = -8 firstRow is 8, past lastRow 7, so nothing is.
  const int64_t firstRow = top < 0 ? -top : 0;
  const int64_t lastRow = std::min<int64_t>(GLYPH_SIZE, SCREEN_HEIGHT - top) - 1;
  if (firstRow > lastRow) return;

  const auto& glyphs = platform::fontGlyphs();
  platform::SharedScreen& screen = platform::sharedScreen();
  platform::ScreenCallGuard guard;
  int64_t left = x;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0;
       ++c, left += GLYPH_SIZE) {
    // left only grows, so no later character can be visible; one still off the left edge is merely
    // skipped.
    if (left >= SCREEN_WIDTH) break;
    if (left + GLYPH_SIZE <= 0) continue;
    const platform::Glyph& glyph = glyphs[*c];
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      const uint8_t bits = glyph[size_t(row)];
      if (bits == 0) continue;
      uint32_t* line = screen.pixels + (top + row) * SCREEN_WIDTH;
      for (int column = 0; column < GLYPH_SIZE; ++column) {
        const int64_t px = left + column;
        // Clear bits leave the screen's pixel as it was, so text has no background.
        if ((bits & (0x80u >> column)) != 0 && px >= 0 && px < SCREEN_WIDTH) line[px] = colour;
      }
    }
  }
  // Covers the clipped cell rows, even if no pixel was set.
  platform::markRowsChanged(int(top + firstRow), int(top + lastRow));
}
