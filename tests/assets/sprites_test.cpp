// The committed sprite files as the game sees them: loaded with loadImage on the headless screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/load.h"
#include "image_type/image.h"
#include "platform/graphics.h"
#include "support/image_blocks.h"

namespace {

using testsupport::ImagePtr;

class Sprites : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }

  static ImagePtr load(const char* name) {
    const std::string path = std::string(OKLOPNIK_SOURCE_DIR) + "/assets/" + name;
    return ImagePtr(loadImage(path.c_str()));
  }
};

bool seeThrough(const Image* image, uint32_t x, uint32_t y) {
  return (imageRow(image, y)[x] & 0x00FFFFFFu) == MASK_RGB;
}

TEST_F(Sprites, EveryFileLoadsAtTheSizeTheArenaIsBuiltFor) {
  const struct {
    const char* name;
    uint32_t side;
  } files[] = {{"tank.bmp", 32},  {"tank2.bmp", 32}, {"tank3.bmp", 32}, {"tank4.bmp", 32},
               {"ptica.bmp", 32}, {"blok.bmp", 32},  {"blok2.bmp", 32}, {"metak.bmp", 5}};
  for (const auto& file : files) {
    const ImagePtr image = load(file.name);
    ASSERT_NE(image, nullptr) << file.name;
    EXPECT_EQ(image->width, file.side) << file.name;
    EXPECT_EQ(image->height, file.side) << file.name;
  }
}

// Tiles are drawn opaque, so a see-through pixel would show as magenta on the screen.
TEST_F(Sprites, TilesHaveNoSeeThroughPixels) {
  for (const char* name : {"blok.bmp", "blok2.bmp"}) {
    const ImagePtr tile = load(name);
    ASSERT_NE(tile, nullptr) << name;
    for (uint32_t y = 0; y < tile->height; ++y) {
      for (uint32_t x = 0; x < tile->width; ++x) {
        ASSERT_FALSE(seeThrough(tile.get(), x, y)) << name << " (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(Sprites, ShotIsRoundWithSeeThroughCorners) {
  const ImagePtr shot = load("metak.bmp");
  ASSERT_NE(shot, nullptr);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
      EXPECT_EQ(seeThrough(shot.get(), x, y), corner) << x << ", " << y;
    }
  }
}

// Both players' tanks, in both frames, have one outline: the same shape in their 48 x 48 canvas
// whatever the colour or the animation step, symmetric about the middle column pair so that a
// turn about the canvas centre keeps the tank in place, and with only the barrel in the top rows
// since heading 0 points up.
TEST_F(Sprites, TanksShareOneUprightSymmetricOutline) {
  const ImagePtr reference = load("tank.bmp");
  ASSERT_NE(reference, nullptr);
  for (const char* name : {"tank2.bmp", "tank3.bmp", "tank4.bmp"}) {
    const ImagePtr other = load(name);
    ASSERT_NE(other, nullptr) << name;
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        ASSERT_EQ(seeThrough(other.get(), x, y), seeThrough(reference.get(), x, y))
            << name << " (" << x << ", " << y << ")";
      }
    }
  }
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(seeThrough(reference.get(), x, y), seeThrough(reference.get(), 31 - x, y))
          << x << ", " << y;
    }
  }
  for (uint32_t y = 0; y < 4; ++y) {
    EXPECT_FALSE(seeThrough(reference.get(), 15, y)) << "barrel, row " << y;
    for (uint32_t x = 0; x < 12; ++x) EXPECT_TRUE(seeThrough(reference.get(), x, y)) << x;
  }
}

TEST_F(Sprites, AnimationFramesAndPlayersDiffer) {
  const ImagePtr greenA = load("tank.bmp");
  const ImagePtr greenB = load("tank2.bmp");
  const ImagePtr blueA = load("tank3.bmp");
  ASSERT_NE(greenA, nullptr);
  ASSERT_NE(greenB, nullptr);
  ASSERT_NE(blueA, nullptr);
  int framesDiffer = 0;
  int playersDiffer = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      framesDiffer += imageRow(greenA.get(), y)[x] != imageRow(greenB.get(), y)[x];
      playersDiffer += imageRow(greenA.get(), y)[x] != imageRow(blueA.get(), y)[x];
    }
  }
  // The tracks run down both sides: well over a hundred pixels change between the frames.
  EXPECT_GT(framesDiffer, 100);
  EXPECT_GT(playersDiffer, 200);
}

}  // namespace
