/*
 * Builds text, boxes and large letters out of drawText and drawImage. The functions draw straight
 * to the screen and leave locking it to the caller, so that several of them can make up one
 * picture.
 */
#include "front/art.h"

#include <cstring>

#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/video/font8x8.h"

namespace {

// One row of colour, drawn as often as a box is high.
void fillRows(int x, int y, int width, int height, uint32_t colour) {
  // The inside of a box two pixels wide or high comes here as 0 and is left out.
  if (width <= 0 || height <= 0) return;
  Image* row = createImage(width, 1);
  if (row == nullptr) return;
  uint32_t* pixels = imageRow(row, 0);
  for (int i = 0; i < width; ++i) pixels[i] = colour;
  for (int line = 0; line < height; ++line) {
    drawImage(row, static_cast<float>(x), static_cast<float>(y + line), DRAW_OPAQUE);
  }
  destroyImage(row);
}

}  // namespace

uint32_t colourOfTank(TankColour colour) {
  return colour == COLOUR_GREEN ? FRONT_GREEN : FRONT_BLUE;
}

void drawCentred(const char* text, int y, uint32_t colour) {
  drawText(text, centredTextX(static_cast<int>(std::strlen(text))), y, colour);
}

// columns must be at least 1, or the loop would not advance.
int drawWrapped(const std::string& text, int x, int y, int columns, uint32_t colour) {
  int lines = 0;
  size_t from = 0;
  while (from < text.size()) {
    size_t length = text.size() - from;
    if (length > static_cast<size_t>(columns)) {
      // The last ", " that lets the line end with its comma within the columns.
      const size_t cut = text.rfind(", ", from + static_cast<size_t>(columns) - 1);
      // The search allows the comma to be a line's last character: with 10 columns from 0 it may
      // stand at 9, which gives length 10. Without such a comma the line is cut at exactly columns
      // characters.
      length =
          cut != std::string::npos && cut > from ? cut + 1 - from : static_cast<size_t>(columns);
    }
    drawText(text.substr(from, length).c_str(), x, y + lines * LINE_HEIGHT, colour);
    ++lines;
    from += length;
    while (from < text.size() && text[from] == ' ') ++from;
  }
  return lines;
}

// The edge is a full box underneath; the inside covers all but its outer pixel.
void drawBox(int x, int y, int width, int height, uint32_t colour, uint32_t edge) {
  fillRows(x, y, width, height, edge);
  fillRows(x + 1, y + 1, width - 2, height - 2, colour);
}

void drawShotLetters(const MatchAssets& assets, const char* text, int x, int y) {
  const auto& glyphs = platform::fontGlyphs();
  constexpr int STEP = SHOT_LETTER_SIZE / GLYPH;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    // Without the cast, a character above 127 could become a negative index.
    const platform::Glyph& glyph = glyphs[static_cast<unsigned char>(text[i])];
    const int left = x + static_cast<int>(i) * SHOT_LETTER_SIZE;
    for (int row = 0; row < GLYPH; ++row) {
      for (int column = 0; column < GLYPH; ++column) {
        // The top bit is the leftmost pixel; column 3 tests 0x10 and lands 3 * 6 = 18 pixels to
        // the right.
        if ((glyph[static_cast<size_t>(row)] & (0x80u >> column)) == 0) continue;
        drawImage(assets.shot, static_cast<float>(left + column * STEP),
                  static_cast<float>(y + row * STEP), DRAW_TRANSPARENT);
      }
    }
  }
}
