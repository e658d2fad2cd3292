// convertPixelRow between 24-bit samples and the screen's 32-bit words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics.h"
#include "platform/video/pixel_rows.h"

namespace {

// Checks pixel rows converted by convertPixelRow and by the separate row loops that
// rows24To32Variants lists. Sources get a computed byte pattern, and the results are compared with
// words built by hand or with the output of the last listed loop. wordAt copies four bytes, so the
// buffer needs no alignment and the word has the processor's own byte order. The later tests cover
// the other depth pairs, the refused ones and rows with nothing to convert.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t i) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + 4 * i, 4);
  return word;
}

// Odd lengths and a long row, so that any block-wise fast path and its tail are both exercised,
// through convertPixelRow and through every variant this processor can run. The source sits at
// the very end of its buffer, so a read beyond the row is a sanitizer report.
class Rgb24To32 : public ::testing::TestWithParam<int> {};

TEST_P(Rgb24To32, EachPixelAndNothingBeyond) {
  const int count = GetParam();
  std::vector<uint8_t> source(size_t(count) * 3);
  // 37 is odd, so 256 neighbouring bytes of the pattern all differ, and a swapped or skipped
  // sample changes the result.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
  // convertPixelRow also takes depths and an order flag, so its entry holds a null pointer and is
  // called by its index, 0.
  std::vector<std::pair<std::string, platform::Row24To32>> ways = {{"convertPixelRow", nullptr}};
  for (const platform::Rows24To32& variant : platform::rows24To32Variants()) {
    ways.push_back({std::string(variant.name) + " rgb", variant.rgb});
    ways.push_back({std::string(variant.name) + " bgr", variant.bgr});
  }
  for (size_t way = 0; way < ways.size(); ++way) {
    const bool rgb = way == 0 ? true : ways[way].first.ends_with("rgb");
    SCOPED_TRACE(ways[way].first);
    // Eight spare bytes of 0xAB follow the row; the last loop finds a store that ran into them.
    std::vector<uint8_t> destination(size_t(count) * 4 + 8, 0xAB);
    if (way == 0) {
      ASSERT_EQ(convertPixelRow(source.data(), 24, destination.data(), 32, count, rgb), 0);
    } else {
      ways[way].second(source.data(), destination.data(), count);
    }
    for (int i = 0; i < count; ++i) {
      const uint8_t* s = &source[size_t(i) * 3];
      const uint32_t r = rgb ? s[0] : s[2];
      const uint32_t b = rgb ? s[2] : s[0];
      // Pixel 0 has the samples 11, 48, 85: red first gives 0xFF0B3055, blue first 0xFF55300B.
      ASSERT_EQ(wordAt(destination, size_t(i)), 0xFF000000u | r << 16 | uint32_t(s[1]) << 8 | b)
          << "pixel " << i << (rgb ? " rgb" : " bgr");
    }
    for (size_t i = size_t(count) * 4; i < destination.size(); ++i) ASSERT_EQ(destination[i], 0xAB);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Rgb24To32,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 31,
                                           33, 640, 1001));

// Fast variants may start with a few pixels until their stores are aligned: every start address
// must give the same row as the portable loop.
TEST(ConvertPixelRow, AnyDestinationAlignment) {
  std::vector<uint8_t> source(300 * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 13 + 5);
  // The last entry is the reference, so the test relies on the list ending with the portable loop.
  const platform::Rows24To32& portable = platform::rows24To32Variants().back();
  std::vector<uint8_t> expected(300 * 4);
  portable.rgb(source.data(), expected.data(), 300);
  // 36 successive offsets meet every address remainder modulo 32, wherever the vector begins. The
  // largest, 35, ends the row at byte 1235 of 1240.
  for (size_t offset = 0; offset < 36; ++offset) {
    for (const platform::Rows24To32& variant : platform::rows24To32Variants()) {
      std::vector<uint8_t> destination(300 * 4 + 40, 0);
      variant.rgb(source.data(), destination.data() + offset, 300);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), destination.begin() + long(offset)))
          << variant.name << " at offset " << offset;
    }
  }
}

TEST(ConvertPixelRow, TheLoadersExample) {
  const uint8_t samples[6] = {255, 0, 0, 0, 0, 255};
  uint32_t words[2] = {};
  ASSERT_EQ(convertPixelRow(samples, 24, reinterpret_cast<uint8_t*>(words), 32, 2, true), 0);
  EXPECT_EQ(words[0], 0xFFFF0000u);
  EXPECT_EQ(words[1], 0xFF0000FFu);
}

TEST(ConvertPixelRow, OtherPairs) {
  // The top bytes differ, so a 32-bit copy that made them all opaque would show.
  const uint32_t words[3] = {0x80102030u, 0x00405060u, 0xFFA0B0C0u};
  const uint8_t* wordBytes = reinterpret_cast<const uint8_t*>(words);

  uint32_t copy[3] = {};
  ASSERT_EQ(convertPixelRow(wordBytes, 32, reinterpret_cast<uint8_t*>(copy), 32, 3, false), 0);
  EXPECT_EQ(std::memcmp(copy, words, sizeof words), 0) << "32 -> 32 keeps every bit";

  uint8_t bgr[9] = {};
  ASSERT_EQ(convertPixelRow(wordBytes, 32, bgr, 24, 3, false), 0);
  const uint8_t expectedBgr[9] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(std::memcmp(bgr, expectedBgr, 9), 0) << "32 -> 24 writes blue, green, red";

  uint8_t same[9] = {};
  ASSERT_EQ(convertPixelRow(expectedBgr, 24, same, 24, 3, false), 0);
  EXPECT_EQ(std::memcmp(same, expectedBgr, 9), 0);
  // With the flag set, the outer bytes of each pixel change places: 30 20 10 becomes 10 20 30.
  uint8_t swapped[9] = {};
  ASSERT_EQ(convertPixelRow(expectedBgr, 24, swapped, 24, 3, true), 0);
  const uint8_t expectedSwap[9] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xA0, 0xB0, 0xC0};
  EXPECT_EQ(std::memcmp(swapped, expectedSwap, 9), 0) << "red-first source to blue-first";
}

TEST(ConvertPixelRow, RefusesUnknownPairsAndIgnoresEmptyRows) {
  uint8_t buffer[16] = {};
  EXPECT_EQ(convertPixelRow(buffer, 16, buffer, 32, 1, false), 1);
  EXPECT_EQ(convertPixelRow(buffer, 24, buffer, 8, 1, false), 1);
  EXPECT_EQ(convertPixelRow(buffer, 0, buffer, 0, 1, false), 1);
  // Eight bytes are two 32-bit pixels, so converting two would overwrite them all. An empty row or
  // a null pointer returns 0, unlike a refused pair, which returns 1.
  uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(convertPixelRow(buffer, 24, untouched, 32, 0, true), 0);
  EXPECT_EQ(convertPixelRow(buffer, 24, untouched, 32, -3, true), 0);
  EXPECT_EQ(convertPixelRow(nullptr, 24, untouched, 32, 2, true), 0);
  EXPECT_EQ(convertPixelRow(buffer, 24, nullptr, 32, 2, true), 0);
  const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::memcmp(untouched, expected, 8), 0);
}

}  // namespace
