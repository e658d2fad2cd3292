// drawImage and drawImageOnto: rounding, clipping on every edge, the two modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "platform/screen_state.h"
#include "platform/graphics.h"

namespace {

class Draw : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }
  void TearDown() override {
    for (Image* image : made_) destroyImage(image);
  }

  // An image whose pixel (x, y) is base + y * 256 + x, so every landing spot names its source.
  Image* numbered(int width, int height, uint32_t base = 0x01000000u) {
    Image* image = createImage(width, height);
    made_.push_back(image);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        imageRow(image, uint32_t(y))[x] = base + uint32_t(y * 256 + x);
    }
    return image;
  }
  Image* blank(int width, int height) {
    Image* image = createImage(width, height);
    made_.push_back(image);
    return image;
  }

  static uint32_t at(const Image* image, int x, int y) { return imageRow(image, uint32_t(y))[x]; }
  static uint32_t onScreen(int x, int y) {
    return platform::sharedScreen().pixels[y * platform::SCREEN_WIDTH + x];
  }

 private:
  std::vector<Image*> made_;
};

struct RoundCase {
  float position;
  int expected;
};

void PrintTo(const RoundCase& c, std::ostream* out) {
  *out << c.position << " -> " << c.expected;
}

class DrawRounding : public Draw, public ::testing::WithParamInterface<RoundCase> {};

// Half away from zero, on both axes, onto an image and onto the screen. For a negative position
// the pixel that lands at the corner tells how far the image was moved.
TEST_P(DrawRounding, HalfAwayFromZero) {
  const RoundCase& c = GetParam();
  Image* sprite = numbered(16, 16);
  const int skipped = c.expected < 0 ? -c.expected : 0;
  const int landed = c.expected > 0 ? c.expected : 0;

  Image* target = blank(24, 24);
  drawImageOnto(target, sprite, c.position, c.position, DRAW_OPAQUE);
  EXPECT_EQ(at(target, landed, landed), at(sprite, skipped, skipped));
  if (landed > 0) {
    EXPECT_EQ(at(target, landed - 1, landed), MASK_COLOR);
    EXPECT_EQ(at(target, landed, landed - 1), MASK_COLOR);
  }

  clearScreen();
  drawImage(sprite, c.position, c.position, DRAW_TRANSPARENT);
  EXPECT_EQ(onScreen(landed, landed), at(sprite, skipped, skipped) & 0x00FFFFFFu);
  if (landed > 0) {
    EXPECT_EQ(onScreen(landed - 1, landed), 0xFF000000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, DrawRounding,
                         ::testing::Values(RoundCase{0.5f, 1}, RoundCase{-0.5f, -1},
                                           RoundCase{1.5f, 2}, RoundCase{-1.5f, -2},
                                           RoundCase{2.5f, 3}, RoundCase{-2.5f, -3},
                                           RoundCase{0.49f, 0}, RoundCase{-0.49f, 0},
                                           RoundCase{0.0f, 0}, RoundCase{-0.0f, 0},
                                           RoundCase{7.51f, 8}, RoundCase{-7.49f, -7},
                                           RoundCase{-14.5f, -15}, RoundCase{-13.5f, -14}));

struct ClipCase {
  int x;
  int y;
};

void PrintTo(const ClipCase& c, std::ostream* out) {
  *out << "at " << c.x << "," << c.y;
}

class DrawClipping : public Draw, public ::testing::WithParamInterface<ClipCase> {};

// Every pixel of the target is either the source pixel that belongs there or untouched.
TEST_P(DrawClipping, WritesExactlyTheOverlap) {
  const ClipCase& c = GetParam();
  Image* sprite = numbered(5, 3);
  Image* target = blank(7, 6);
  drawImageOnto(target, sprite, float(c.x), float(c.y), DRAW_OPAQUE);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int sx = x - c.x;
      const int sy = y - c.y;
      const bool inside = sx >= 0 && sx < 5 && sy >= 0 && sy < 3;
      ASSERT_EQ(at(target, x, y), inside ? at(sprite, sx, sy) : MASK_COLOR)
          << "at " << x << "," << y;
    }
  }
  // The row padding of the target (7 words of a 16-byte-rounded row: one spare) is never touched.
  EXPECT_EQ(imageRow(target, 0)[7], MASK_COLOR);
}

INSTANTIATE_TEST_SUITE_P(Edges, DrawClipping,
                         ::testing::Values(ClipCase{1, 1}, ClipCase{-2, 1}, ClipCase{4, 1},
                                           ClipCase{1, -2}, ClipCase{1, 4}, ClipCase{-3, -1},
                                           ClipCase{5, 4}, ClipCase{-4, -2}, ClipCase{6, 5},
                                           ClipCase{7, 0}, ClipCase{0, 6}, ClipCase{-5, 0},
                                           ClipCase{0, -3}, ClipCase{-100, -100},
                                           ClipCase{100, 100}));

TEST_F(Draw, ClipsAtEveryEdgeOfTheScreen) {
  Image* sprite = numbered(32, 32);
  const struct {
    float x, y;
  } spots[] = {{-16, 100}, {624, 100}, {300, -16}, {300, 464}, {-31, -31}, {639, 479}};
  for (const auto& spot : spots) {
    clearScreen();
    drawImage(sprite, spot.x, spot.y, DRAW_OPAQUE);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int sx = x - int(spot.x);
        const int sy = y - int(spot.y);
        const bool inside = sx >= 0 && sx < 32 && sy >= 0 && sy < 32;
        ASSERT_EQ(onScreen(x, y), inside ? at(sprite, sx, sy) : 0xFF000000u)
            << "sprite at " << spot.x << "," << spot.y << ", pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(Draw, PositionsBeyondAnyImageDrawNothing) {
  Image* sprite = numbered(4, 4);
  Image* target = blank(8, 8);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float far[] = {inf, -inf, nan, 3e38f, -3e38f, 2147483648.0f, -2147483904.0f, 1e12f};
  for (float p : far) {
    drawImageOnto(target, sprite, p, 0.0f, DRAW_OPAQUE);
    drawImageOnto(target, sprite, 0.0f, p, DRAW_TRANSPARENT);
    clearScreen();
    drawImage(sprite, p, p, DRAW_OPAQUE);
    EXPECT_EQ(onScreen(0, 0), 0xFF000000u) << p;
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(at(target, x, y), MASK_COLOR);
  }
}

TEST_F(Draw, OpaqueCopiesAll32BitsMaskIncluded) {
  Image* sprite = blank(3, 1);
  imageRow(sprite, 0)[0] = 0x00FF00FFu;  // the mask with alpha 0
  imageRow(sprite, 0)[1] = 0x12345678u;
  Image* target = numbered(3, 1);
  drawImageOnto(target, sprite, 0.0f, 0.0f, DRAW_OPAQUE);
  EXPECT_EQ(at(target, 0, 0), 0x00FF00FFu);
  EXPECT_EQ(at(target, 1, 0), 0x12345678u);
  EXPECT_EQ(at(target, 2, 0), MASK_COLOR);
}

// Transparent mode skips the mask's colour whatever its alpha and writes the rest with alpha 0.
TEST_F(Draw, TransparentSkipsTheMaskAndClearsAlpha) {
  Image* sprite = blank(6, 2);
  const uint32_t row0[6] = {MASK_COLOR,  0x00FF00FFu, 0x7FFF00FFu,
                            0xFF123456u, 0x00FF00FEu, 0xFFFF01FFu};
  for (int x = 0; x < 6; ++x) imageRow(sprite, 0)[x] = row0[x];
  Image* target = numbered(8, 3);
  drawImageOnto(target, sprite, 1.0f, 1.0f, DRAW_TRANSPARENT);
  const Image* under = numbered(8, 3);
  EXPECT_EQ(at(target, 1, 1), at(under, 1, 1));
  EXPECT_EQ(at(target, 2, 1), at(under, 2, 1));
  EXPECT_EQ(at(target, 3, 1), at(under, 3, 1));
  EXPECT_EQ(at(target, 4, 1), 0x00123456u);
  EXPECT_EQ(at(target, 5, 1), 0x00FF00FEu);
  EXPECT_EQ(at(target, 6, 1), 0x00FF01FFu);
  // The second row of the sprite is all MASK_COLOR from createImage: nothing lands.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(target, x, 2), at(under, x, 2)) << x;
  EXPECT_EQ(at(target, 0, 1), at(under, 0, 1));
  EXPECT_EQ(at(target, 7, 1), at(under, 7, 1));
}

TEST_F(Draw, TransparentOntoTheScreenClipsToo) {
  Image* sprite = numbered(40, 40);
  clearScreen();
  drawImage(sprite, 620.0f, 460.0f, DRAW_TRANSPARENT);
  EXPECT_EQ(onScreen(620, 460), at(sprite, 0, 0) & 0x00FFFFFFu);
  EXPECT_EQ(onScreen(639, 479), at(sprite, 19, 19) & 0x00FFFFFFu);
  EXPECT_EQ(onScreen(619, 460), 0xFF000000u);
}

// Rows are stepped by each image's stored pitch: here a source with rows rounded to 64 bytes, as
// the PNG decoder makes them.
TEST_F(Draw, StepsRowsByTheStoredPitch) {
  Image* wide = numbered(9, 3);  // pitch 48 from createImage
  ASSERT_EQ(wide->pitch, 48u);
  std::vector<uint8_t> block(IMAGE_HEADER_SIZE + 3 * 64, 0);
  Image* padded = reinterpret_cast<Image*>(block.data());
  *padded = *wide;
  padded->pitch = 64;
  for (uint32_t y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x) imageRow(padded, y)[x] = imageRow(wide, y)[x];
  }
  Image* target = blank(12, 4);
  drawImageOnto(target, padded, 2.0f, 1.0f, DRAW_OPAQUE);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x) ASSERT_EQ(at(target, x + 2, y + 1), at(wide, x, y));
  }
}

TEST_F(Draw, NullImagesDrawNothing) {
  Image* target = blank(4, 4);
  drawImageOnto(target, nullptr, 0.0f, 0.0f, DRAW_OPAQUE);
  drawImageOnto(nullptr, target, 0.0f, 0.0f, DRAW_OPAQUE);
  clearScreen();
  drawImage(nullptr, 0.0f, 0.0f, DRAW_TRANSPARENT);
  EXPECT_EQ(onScreen(0, 0), 0xFF000000u);
  EXPECT_EQ(at(target, 0, 0), MASK_COLOR);
}

TEST_F(Draw, OntoTheScreenMarksTheRowsItWrote) {
  Image* sprite = numbered(4, 5);
  for (bool& changed : platform::sharedScreen().rowChanged) changed = false;
  drawImage(sprite, 10.0f, 477.0f, DRAW_OPAQUE);
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(platform::sharedScreen().rowChanged[y], y >= 477) << y;
  }
}

}  // namespace

namespace {

// Drawn onto itself, an image lands as if drawn from a copy of itself taken before the call, for
// every direction of overlap and both modes.
TEST_F(Draw, AnImageDrawnOntoItselfLandsAsFromACopy) {
  const float offsets[][2] = {{1, 1}, {-1, -1}, {2, -1}, {-2, 1}};
  for (const auto& offset : offsets) {
    for (DrawMode mode : {DRAW_OPAQUE, DRAW_TRANSPARENT}) {
      Image* self = numbered(5, 4);
      Image* expected = numbered(5, 4);
      Image* before = numbered(5, 4);
      imageRow(self, 1)[2] = MASK_COLOR;  // a see-through pixel in the middle of the overlap
      imageRow(expected, 1)[2] = MASK_COLOR;
      imageRow(before, 1)[2] = MASK_COLOR;
      drawImageOnto(expected, before, offset[0], offset[1], mode);
      drawImageOnto(self, self, offset[0], offset[1], mode);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(at(self, x, y), at(expected, x, y))
              << "offset (" << offset[0] << ", " << offset[1] << "), mode " << mode << ", pixel ("
              << x << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
