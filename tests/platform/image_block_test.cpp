// createImage and destroyImage: the block's layout to the byte, and the sizes it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "platform/graphics.h"

namespace {

class CreateImage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }
};

struct SizeCase {
  int32_t width;
  int32_t height;
  uint32_t pitch;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << ", pitch " << c.pitch;
}

class CreateImageSizes : public CreateImage, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CreateImageSizes, HeaderAndEveryWordOfTheBlock) {
  const SizeCase& c = GetParam();
  Image* image = createImage(c.width, c.height);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type, 7u);
  EXPECT_EQ(image->bytesPerPixel, 4);
  EXPECT_EQ(image->width, uint32_t(c.width));
  EXPECT_EQ(image->height, uint32_t(c.height));
  EXPECT_EQ(image->pitch, c.pitch);
  const uint8_t zeros[12] = {};
  EXPECT_EQ(std::memcmp(image->reserved, zeros, 12), 0);
  // Row padding included: every word after the header.
  const uint32_t* words = imageRow(image, 0);
  const size_t count = size_t(c.height) * c.pitch / 4;
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(words[i], MASK_COLOR) << "word " << i;
  destroyImage(image);
}

INSTANTIATE_TEST_SUITE_P(Pitches, CreateImageSizes,
                         ::testing::Values(SizeCase{48, 48, 192}, SizeCase{1, 1, 16},
                                           SizeCase{5, 2, 32}, SizeCase{4, 1, 16},
                                           SizeCase{9, 3, 48}, SizeCase{640, 480, 2560},
                                           SizeCase{3, 1000, 16}));

TEST_F(CreateImage, RefusesSizesOfZeroOrBelow) {
  EXPECT_EQ(createImage(0, 5), nullptr);
  EXPECT_EQ(createImage(5, 0), nullptr);
  EXPECT_EQ(createImage(-1, 5), nullptr);
  EXPECT_EQ(createImage(5, -1), nullptr);
  EXPECT_EQ(createImage(INT32_MIN, INT32_MIN), nullptr);
}

// A row or a block that cannot be described in 32 bits is refused outright: never a block shorter
// than its header says.
TEST_F(CreateImage, RefusesBlocksBeyondThe32BitRange) {
  EXPECT_EQ(createImage(1 << 30, 1), nullptr) << "pitch 2^32";
  EXPECT_EQ(createImage(0x3FFFFFFF, 1), nullptr) << "pitch rounds up to 2^32";
  EXPECT_EQ(createImage(INT32_MAX, INT32_MAX), nullptr);
  EXPECT_EQ(createImage(1, 1 << 28), nullptr) << "16-byte rows, 4 GiB in all";
  EXPECT_EQ(createImage(1 << 20, 1 << 20), nullptr);
}

TEST_F(CreateImage, DestroyIgnoresNull) {
  destroyImage(nullptr);
}

TEST(CreateImageClosed, NeedsAnOpenScreen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, whatever other tests of this executable have opened.
  EXPECT_EXIT(std::exit(createImage(4, 4) == nullptr ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ScreenBytesPerPixel, IsFour) {
  EXPECT_EQ(screenBytesPerPixel(), 4);
}

}  // namespace
