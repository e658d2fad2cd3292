#include "sprite/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image_type/image.h"
#include "sprite/matrix4.h"
#include "support/image_blocks.h"

namespace {

using testsupport::ImagePtr;
using testsupport::makeImageBlock;

// A source whose every pixel names its own coordinates, so a result tells where it came from.
// The alpha byte is not 0xFF, so a copied pixel also shows that all 32 bits were moved.
uint32_t coordinateColor(uint32_t x, uint32_t y) {
  return 0x12000000u | (y << 12) | x;
}

ImagePtr makeCoordinateImage(uint32_t width, uint32_t height, uint32_t pitch) {
  ImagePtr image = makeImageBlock(width, height, pitch, 0xDEADBEEFu);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) imageRow(image.get(), y)[x] = coordinateColor(x, y);
  }
  return image;
}

constexpr uint32_t UNTOUCHED = 0xC0FFEE00u;

uint32_t pixel(const ImagePtr& image, uint32_t x, uint32_t y) {
  return imageRow(image.get(), y)[x];
}

int maskCount(const ImagePtr& image, uint32_t width, uint32_t height) {
  int count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) count += pixel(image, x, y) == MASK_COLOR;
  }
  return count;
}

// Turns of a 48 x 48 sprite that land on whole pixels: destination (x, y) takes source
// (from(x, y)) where that lies inside, MASK_COLOR elsewhere.
struct WholeTurn {
  int32_t heading;
  int sourceX[3];  // source x = sourceX[0] + sourceX[1] * x + sourceX[2] * y
  int sourceY[3];
  int masked;
};

void PrintTo(const WholeTurn& turn, std::ostream* out) {
  *out << "heading " << turn.heading;
}

class RotateWholeTurn : public testing::TestWithParam<WholeTurn> {};

TEST_P(RotateWholeTurn, MapsEveryPixelAndMasksWhatFallsOutside) {
  const WholeTurn& turn = GetParam();
  ImagePtr source = makeCoordinateImage(48, 48, 192);
  ImagePtr destination = makeImageBlock(48, 48, 192, UNTOUCHED);
  rotateSprite(destination.get(), source.get(), turn.heading);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const int sx = turn.sourceX[0] + turn.sourceX[1] * x + turn.sourceX[2] * y;
      const int sy = turn.sourceY[0] + turn.sourceY[1] * x + turn.sourceY[2] * y;
      const bool inside = sx >= 0 && sx < 48 && sy >= 0 && sy < 48;
      const uint32_t expected = inside ? coordinateColor(sx, sy) : MASK_COLOR;
      ASSERT_EQ(pixel(destination, x, y), expected) << "destination (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(maskCount(destination, 48, 48), turn.masked);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, RotateWholeTurn,
    testing::Values(WholeTurn{0, {0, 1, 0}, {0, 0, 1}, 0},         // the identity: a plain copy
                    WholeTurn{90, {48, 0, -1}, {0, 1, 0}, 48},     // row 0 would need column 48
                    WholeTurn{180, {48, -1, 0}, {48, 0, -1}, 95},  // row 0 and column 0
                    WholeTurn{270, {0, 0, 1}, {48, -1, 0}, 48},    // column 0
                    WholeTurn{360, {0, 1, 0}, {0, 0, 1}, 0}),      // a full turn, as heading 0
    [](const testing::TestParamInfo<WholeTurn>& param) {
      return "Heading" + std::to_string(param.param.heading);
    });

TEST(RotateSprite, SmallTurnSnapsRowStartsToWholePixels) {
  ImagePtr source = makeCoordinateImage(48, 48, 192);
  ImagePtr destination = makeImageBlock(48, 48, 192, UNTOUCHED);
  Matrix4 m;
  setIdentity(m);
  translate(m, 24, 24, 0);
  rotate(m, 0, 0, 3);
  translate(m, -24, -24, 0);
  EXPECT_EQ(std::nearbyint(getTranslation(m).x), 1.0f);
  EXPECT_EQ(std::nearbyint(getTranslation(m).y), -1.0f);

  rotateSprite(destination.get(), source.get(), 3);
  EXPECT_EQ(pixel(destination, 0, 1), coordinateColor(1, 0));
  EXPECT_EQ(pixel(destination, 1, 1), coordinateColor(2, 0));
  EXPECT_EQ(pixel(destination, 0, 0), MASK_COLOR);
  EXPECT_EQ(pixel(destination, 47, 47), MASK_COLOR);
  EXPECT_EQ(maskCount(destination, 48, 48), 56);
}

TEST(RotateSprite, HalfwayPositionsRoundToEven) {
  ImagePtr source = makeCoordinateImage(48, 48, 192);
  ImagePtr destination = makeImageBlock(48, 48, 192, UNTOUCHED);
  // At 60 degrees the cosine is exactly 0.5, so columns fall halfway between source pixels.
  rotateSprite(destination.get(), source.get(), 60);
  EXPECT_EQ(pixel(destination, 11, 0), coordinateColor(38, 1));  // x 38.5 goes to 38
  EXPECT_EQ(pixel(destination, 13, 0), coordinateColor(40, 2));  // x 39.5 goes to 40
}

TEST(RotateSprite, OddSizeTurnsAboutItsMiddlePixel) {
  ImagePtr source = makeCoordinateImage(5, 5, 32);
  ImagePtr destination = makeImageBlock(5, 5, 32, UNTOUCHED);
  rotateSprite(destination.get(), source.get(), 90);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(pixel(destination, x, y), coordinateColor(4 - y, x)) << x << ", " << y;
    }
  }
}

TEST(RotateSprite, NullImagesChangeNothing) {
  ImagePtr image = makeCoordinateImage(48, 48, 192);
  rotateSprite(nullptr, image.get(), 45);
  rotateSprite(image.get(), nullptr, 45);
  rotateSprite(nullptr, nullptr, 45);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) ASSERT_EQ(pixel(image, x, y), coordinateColor(x, y));
  }
}

TEST(RotateSprite, ReadsAndWritesEachImageByItsOwnPitchAndLeavesPaddingAlone) {
  // Rows of 48 pixels in rows of 64 and 52 words: a reader that stepped by the width would drift.
  ImagePtr source = makeCoordinateImage(48, 48, 256);
  ImagePtr destination = makeImageBlock(48, 48, 208, UNTOUCHED);
  rotateSprite(destination.get(), source.get(), 180);
  for (uint32_t y = 1; y < 48; ++y) {
    for (uint32_t x = 1; x < 48; ++x) {
      ASSERT_EQ(pixel(destination, x, y), coordinateColor(48 - x, 48 - y)) << x << ", " << y;
    }
  }
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 48; x < 52; ++x) ASSERT_EQ(pixel(destination, x, y), UNTOUCHED) << y;
  }
}

TEST(RotateSprite, SmallerSourceTurnsAboutTheDestinationCentreAndFillsOnlyItsOwnArea) {
  ImagePtr source = makeCoordinateImage(32, 32, 128);
  ImagePtr destination = makeImageBlock(48, 48, 192, UNTOUCHED);
  rotateSprite(destination.get(), source.get(), 180);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) {
      uint32_t expected = UNTOUCHED;
      if (x < 32 && y < 32) {
        // About (24, 24): source (48 - x, 48 - y), inside the 32 x 32 source only near the far
        // corner of the area.
        const bool inside = 48 - x < 32 && 48 - y < 32;
        expected = inside ? coordinateColor(48 - x, 48 - y) : MASK_COLOR;
      }
      ASSERT_EQ(pixel(destination, x, y), expected) << x << ", " << y;
    }
  }
}

// The game never breaks the caller's contract, but a caller that does must not make the rotation
// write outside the destination's block (the blocks here are exactly their size, so the address
// sanitizer sees any overrun).
TEST(RotateSprite, ContractBreachesStayInsideTheDestination) {
  ImagePtr source = makeCoordinateImage(48, 48, 192);
  ImagePtr small = makeImageBlock(40, 30, 160, UNTOUCHED);
  rotateSprite(small.get(), source.get(), 33);
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) ASSERT_NE(pixel(small, x, y), UNTOUCHED) << x << ", " << y;
  }

  // Turning an image into itself would read pixels already overwritten: it is refused.
  rotateSprite(source.get(), source.get(), 90);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) ASSERT_EQ(pixel(source, x, y), coordinateColor(x, y));
  }

  // So is a pixel too small to hold a 32-bit word.
  ImagePtr narrow = makeImageBlock(48, 48, 192, UNTOUCHED);
  narrow->bytesPerPixel = 2;
  rotateSprite(narrow.get(), source.get(), 0);
  for (uint32_t y = 0; y < 48; ++y) {
    for (uint32_t x = 0; x < 48; ++x) ASSERT_EQ(pixel(narrow, x, y), UNTOUCHED);
  }
}

// The rotation as the plain per-pixel procedure, every rounding by std::nearbyint; the real one
// works out runs of positions at once and rounds by other means, and must agree to the pixel.
void referenceRotate(Image* destination, const Image* source, int32_t heading) {
  const auto cx = static_cast<int32_t>(destination->width / 2);
  const auto cy = static_cast<int32_t>(destination->height / 2);
  Matrix4 m;
  setIdentity(m);
  translate(m, cx, cy, 0);
  rotate(m, 0, 0, heading);
  translate(m, -cx, -cy, 0);
  const double tx = std::nearbyint(double(getTranslation(m).x));
  const double ty = std::nearbyint(double(getTranslation(m).y));
  const double ax = getYAxis(m).x, ay = getYAxis(m).y;
  const double bx = getXAxis(m).x, by = getXAxis(m).y;
  for (uint32_t y = 0; y < source->height; ++y) {
    const float rowX = static_cast<float>(y * ax + tx);
    const float rowY = static_cast<float>(y * ay + ty);
    for (uint32_t x = 0; x < source->width; ++x) {
      const double sx = std::nearbyint(x * bx + double(rowX));
      const double sy = std::nearbyint(x * by + double(rowY));
      const bool inside = sx >= 0 && sx < source->width && sy >= 0 && sy < source->height;
      imageRow(destination, y)[x] =
          inside ? imageRow(source, uint32_t(sy))[uint32_t(sx)] : MASK_COLOR;
    }
  }
}

struct Sizes {
  uint32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
};

void PrintTo(const Sizes& s, std::ostream* out) {
  *out << s.sourceWidth << " x " << s.sourceHeight << " into " << s.destinationWidth << " x "
       << s.destinationHeight;
}

class RotateAgreesWithReference : public testing::TestWithParam<Sizes> {};

TEST_P(RotateAgreesWithReference, AtEveryHeading) {
  const Sizes& sizes = GetParam();
  const uint32_t sourcePitch = sizes.sourceWidth * 4 + 8;
  const uint32_t destinationPitch = sizes.destinationWidth * 4 + 4;
  ImagePtr source = makeCoordinateImage(sizes.sourceWidth, sizes.sourceHeight, sourcePitch);
  ImagePtr actual =
      makeImageBlock(sizes.destinationWidth, sizes.destinationHeight, destinationPitch, UNTOUCHED);
  ImagePtr expected =
      makeImageBlock(sizes.destinationWidth, sizes.destinationHeight, destinationPitch, UNTOUCHED);
  const size_t blockSize = IMAGE_HEADER_SIZE + size_t{sizes.destinationHeight} * destinationPitch;
  std::vector<int32_t> headings;
  for (int32_t heading = -370; heading <= 730; ++heading) headings.push_back(heading);
  // And far ones: the ends of the type, and angles of millions of radians.
  for (int32_t heading : {INT32_MIN, INT32_MIN + 1, -1000000, 1000000, 123456789, INT32_MAX}) {
    headings.push_back(heading);
  }
  for (int32_t heading : headings) {
    rotateSprite(actual.get(), source.get(), heading);
    referenceRotate(expected.get(), source.get(), heading);
    ASSERT_EQ(std::memcmp(actual.get(), expected.get(), blockSize), 0) << "heading " << heading;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RotateAgreesWithReference,
                         // Widths around the groups of eight columns and the strips of 64
                         // that the loops work in: short of a group, a group and one more,
                         // a strip and a group, a strip and a part, two strips and a part.
                         testing::Values(Sizes{48, 48, 48, 48}, Sizes{5, 5, 5, 5},
                                         Sizes{1, 1, 1, 1}, Sizes{7, 7, 7, 7}, Sizes{9, 40, 9, 40},
                                         Sizes{72, 5, 72, 5}, Sizes{70, 9, 71, 80},
                                         Sizes{32, 32, 48, 48}, Sizes{130, 3, 130, 3}),
                         [](const testing::TestParamInfo<Sizes>& param) {
                           const Sizes& s = param.param;
                           return std::to_string(s.sourceWidth) + "x" +
                                  std::to_string(s.sourceHeight) + "In" +
                                  std::to_string(s.destinationWidth) + "x" +
                                  std::to_string(s.destinationHeight);
                         });

}  // namespace
