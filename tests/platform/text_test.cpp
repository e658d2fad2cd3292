// drawText: the glyphs' set pixels in the exact colour, nothing else, clipped to the screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"
#include "platform/screen_state.h"
#include "platform/video/font8x8.h"

namespace {

constexpr uint32_t BACKGROUND = 0x00C0FFEEu;

class DrawText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    for (uint32_t& pixel : platform::sharedScreen().pixels) pixel = BACKGROUND;
  }
  static uint32_t onScreen(int x, int y) { return platform::sharedScreen().pixels[y * 640 + x]; }
  static bool glyphBit(unsigned char c, int x, int y) {
    return (platform::fontGlyphs()[c][size_t(y)] & (0x80u >> x)) != 0;
  }
  // What the screen must hold when `text` is drawn at (left, top): glyph pixels in `colour`, the
  // background everywhere else.
  static void expectText(const std::string& text, int left, int top, uint32_t colour) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int dx = x - left;
        const int dy = y - top;
        bool set = false;
        if (dx >= 0 && dy >= 0 && dy < 8 && dx / 8 < int(text.size())) {
          set = glyphBit(static_cast<unsigned char>(text[size_t(dx / 8)]), dx % 8, dy);
        }
        ASSERT_EQ(onScreen(x, y), set ? colour : BACKGROUND) << "at " << x << "," << y;
      }
    }
  }
};

TEST_F(DrawText, WritesOnlyGlyphPixelsInTheColourAsPassed) {
  const std::string text = "FPS: 30";
  drawText(text.c_str(), 32, 32, 0x00000000u);  // alpha 0 stays 0: the colour is not touched
  expectText(text, 32, 32, 0x00000000u);
}

TEST_F(DrawText, ClipsAtEveryEdge) {
  const std::string text = "Pritisni SPACE za novu igru ili ESC za izlazak iz programa! #####";
  drawText(text.c_str(), -5, -3, 0xFF00FF00u);
  drawText(text.c_str(), 600, 476, 0xFF00FF00u);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      bool set = false;
      for (auto [left, top] : {std::pair{-5, -3}, std::pair{600, 476}}) {
        const int dx = x - left;
        const int dy = y - top;
        if (dx >= 0 && dy >= 0 && dy < 8 && dx / 8 < int(text.size())) {
          set = set || glyphBit(static_cast<unsigned char>(text[size_t(dx / 8)]), dx % 8, dy);
        }
      }
      ASSERT_EQ(onScreen(x, y), set ? 0xFF00FF00u : BACKGROUND) << x << "," << y;
    }
  }
}

TEST_F(DrawText, FarOutsideOrNullDrawsNothing) {
  drawText(nullptr, 0, 0, 0xFFFFFFFFu);
  drawText("Oklopnik", -64, 0, 0xFFFFFFFFu);
  drawText("Oklopnik", 640, 0, 0xFFFFFFFFu);
  drawText("Oklopnik", 0, -8, 0xFFFFFFFFu);
  drawText("Oklopnik", 0, 480, 0xFFFFFFFFu);
  drawText("Oklopnik", INT32_MIN, INT32_MIN, 0xFFFFFFFFu);
  drawText("Oklopnik", INT32_MAX, INT32_MAX, 0xFFFFFFFFu);
  drawText("Oklopnik", INT32_MAX - 3, 10, 0xFFFFFFFFu);
  expectText("", 0, 0, 0);
}

// Bytes above 127 index the table as unsigned values; they must not reach before it.
TEST_F(DrawText, HighBytesAreGlyphsOfTheirOwn) {
  const std::string text =
      "\x80\xFF\xE9"
      "A";
  drawText(text.c_str(), 100, 100, 0xFFFFFFFFu);
  expectText(text, 100, 100, 0xFFFFFFFFu);
}

// The printable characters must be drawn and tell apart: a blank or a repeated glyph would make
// the game's texts unreadable.
TEST(Font, PrintableGlyphsAreDrawnAndDistinct) {
  const auto& glyphs = platform::fontGlyphs();
  for (int c = 33; c <= 126; ++c) {
    bool any = false;
    for (uint8_t row : glyphs[size_t(c)]) any = any || row != 0;
    EXPECT_TRUE(any) << "glyph " << c << " is blank";
    for (int other = 33; other < c; ++other) {
      EXPECT_NE(glyphs[size_t(c)], glyphs[size_t(other)])
          << char(c) << " looks like " << char(other);
    }
  }
  for (uint8_t row : glyphs[' ']) EXPECT_EQ(row, 0);
}

}  // namespace
