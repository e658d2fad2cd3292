// The pixels: the picture block, the filters, Adam7 placement and the conversion of every colour
// type and bit depth; and the scanline-at-a-time decode against the byte-at-a-time steps.
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "image/load.h"
#include "platform/graphics.h"
#include "png_test_support.h"
#include "support/png_byte_steps.h"
#include "support/png_reference.h"

namespace {

using namespace pngtest;

// Copies the header and all rows, padding included, so that comparing two results also compares
// the bytes no pixel uses. The pitch is widened to size_t before the multiplication, so the
// product is not formed in 32 bits.
Bytes words(const Image* image) {
  const auto* p = reinterpret_cast<const uint8_t*>(image);
  return Bytes(p, p + IMAGE_HEADER_SIZE + size_t{image->pitch} * image->height);
}

TEST(PngPixels, AOnePixelPictureIsExactlyThisBlock) {
  const Decoded d = decode(png({1, 1, 8, 6}, unfiltered({{0x11, 0x22, 0x33, 0x44}})));
  ASSERT_NE(d.image, nullptr);
  // Five little-endian 32-bit words open the header, which zeros fill up to byte 32. The pixel
  // follows as blue, green, red, alpha, though the PNG sample gives red first. Its one row is then
  // padded to 32 bytes, 64 in all.
  Bytes expected = {7, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0};
  expected.resize(32, 0);
  expected.insert(expected.end(), {0x33, 0x22, 0x11, 0x44});
  expected.resize(64, 0);
  EXPECT_EQ(words(d.image.get()), expected);
}

TEST(PngPixels, RowsAreRoundedTo32BytesWithZeroPadding) {
  // The pitch is width * 4 rounded up to a multiple of 32: 8 pixels fill 32 bytes exactly, 9 need
  // 36 and get 64, 17 need 68 and get 96.
  for (const auto& [width, pitch] : {std::pair{8u, 32u}, {9u, 64u}, {10u, 64u}, {17u, 96u}}) {
    const Bytes row(width * 3, 0x80);
    const Decoded d = decode(png({width, 2, 8, 2}, unfiltered({row, row})));
    ASSERT_NE(d.image, nullptr) << width;
    EXPECT_EQ(d.image->pitch, pitch) << width;
    for (uint32_t y = 0; y < 2; ++y) {
      // Runs over the whole pitch, not just the width. An opaque pixel has 0xFF on top, so a stray
      // one in the padding can't pass for the expected 0.
      for (uint32_t x = 0; x < pitch / 4; ++x) {
        EXPECT_EQ(pixel(d.image.get(), x, y), x < width ? 0xFF808080u : 0u) << width << ":" << x;
      }
    }
  }
}

TEST(PngPixels, GreySamplesAreScaledToEightBits) {
  struct Case {
    uint8_t depth;
    uint8_t byte;
    uint32_t grey;  // of the first sample
  };
  // The first sample sits in the highest bits and is scaled by 255 / (2^depth - 1). At 2 bits 0x80
  // holds sample 2, and 2 * 85 = 170; at 4 bits 0xA0 holds 10, and 10 * 17 = 170. 0x7F has every
  // bit set but the first, so reading from the wrong end would give 255.
  const Case cases[] = {{1, 0x80, 255}, {1, 0x7F, 0},   {2, 0x80, 170},
                        {2, 0x40, 85},  {2, 0xC0, 255}, {4, 0x10, 17},
                        {4, 0xF0, 255}, {4, 0xA0, 170}, {8, 0x5A, 0x5A}};
  for (const Case& c : cases) {
    const Decoded d = decode(png({1, 1, c.depth, 0}, unfiltered({{c.byte}})));
    ASSERT_NE(d.image, nullptr);
    // The multiplication copies the grey into red, green and blue: 170 is 0xAA and gives
    // 0xFFAAAAAA.
    EXPECT_EQ(pixel(d.image.get(), 0, 0), 0xFF000000u | c.grey * 0x010101u)
        << int{c.depth} << "-bit " << int{c.byte};
  }
}

TEST(PngPixels, SixteenBitSamplesKeepTheirHighByte) {
  struct Case {
    uint8_t colourType;
    Bytes sample;
    uint32_t colour;
  };
  // Samples are big-endian, and the low bytes are chosen large so that rounding would show: 0x12AB
  // scaled to the nearest 8-bit value would be 0x13, while the decoder must give 0x12.
  const Case cases[] = {
      {0, {0x12, 0xAB}, 0xFF121212u},
      {2, {0x12, 0xAB, 0x34, 0xFF, 0x56, 0x80}, 0xFF123456u},
      {4, {0x12, 0xAB, 0x9A, 0xFF}, 0x9A121212u},
      {6, {0x12, 0xAB, 0x34, 0xFF, 0x56, 0x80, 0x78, 0xFF}, 0x78123456u},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(png({1, 1, 16, c.colourType}, unfiltered({c.sample})));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(pixel(d.image.get(), 0, 0), c.colour) << "colour type " << int{c.colourType};
  }
}

TEST(PngPixels, EightBitFormats) {
  struct Case {
    uint8_t colourType;
    Bytes sample;
    uint32_t colour;
  };
  // Pixels read as 0xAARRGGBB. The last case is fully transparent and must still keep its colour,
  // 0x00123456, rather than being cleared or multiplied by its alpha.
  const Case cases[] = {
      {0, {0x5A}, 0xFF5A5A5Au},
      {2, {0x12, 0x34, 0x56}, 0xFF123456u},
      {4, {0x12, 0x9A}, 0x9A121212u},
      {6, {0x12, 0x34, 0x56, 0x00}, 0x00123456u},
  };
  for (const Case& c : cases) {
    // Three pixels so that the whole-row loops run past their first pixel.
    Bytes row;
    for (int i = 0; i < 3; ++i) row.insert(row.end(), c.sample.begin(), c.sample.end());
    const Decoded d = decode(png({3, 1, 8, c.colourType}, unfiltered({row})));
    ASSERT_NE(d.image, nullptr);
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(pixel(d.image.get(), x, 0), c.colour) << "colour type " << int{c.colourType};
    }
  }
}

TEST(PngPixels, TheFiltersFollowThePngStandard) {
  // Each array lies as two scanlines do in the decoder's buffer: two data bytes, then a slot where
  // the next scanline's filter byte would be. That makes the distance to the byte above 3, the
  // stride passed to each call.
  uint8_t rows[2][3] = {{20, 40, 0}, {246, 5, 0}};
  // Paeth: left 10, up 40, upper-left 20 predicts up (pb = pc, up wins over upper-left).
  ASSERT_EQ(pngUnfilterByte(&rows[1][0], 4, 0, 1, 3, 1), 0);
  EXPECT_EQ(rows[1][0], 10);  // 246 + up 20
  // Bytes are rebuilt in place, so the first must be done before the second, which reads it as its
  // left neighbour. Here the estimate is 10 + 40 - 20 = 30, at distances 20, 10 and 10 from left,
  // up and upper-left; up gives 5 + 40 = 45.
  ASSERT_EQ(pngUnfilterByte(&rows[1][1], 4, 1, 1, 3, 1), 0);
  EXPECT_EQ(rows[1][1], 45);
  // Left 40, up 10, upper-left 20 predicts left (pa = pc, left wins).
  uint8_t other[2][3] = {{20, 10, 0}, {20, 5, 0}};
  pngUnfilterByte(&other[1][0], 4, 0, 1, 3, 1);
  // The estimate is 40 + 10 - 20 = 30, at distances 10, 20 and 10, so left wins the tie and 5 + 40
  // = 45.
  pngUnfilterByte(&other[1][1], 4, 1, 1, 3, 1);
  EXPECT_EQ(other[1][0], 40);
  EXPECT_EQ(other[1][1], 45);
  // Average of 255 and 255 is 255: the sum doesn't wrap at 8 bits.
  uint8_t average[2][3] = {{0, 255, 0}, {255, 1, 0}};
  pngUnfilterByte(&average[1][0], 3, 0, 1, 3, 1);
  // 1 + 255 wraps to 0. Had the sum 510 wrapped to 254 before halving, the average would be 127
  // and the result 128.
  pngUnfilterByte(&average[1][1], 3, 1, 1, 3, 1);
  EXPECT_EQ(average[1][1], 0);
  // Up, Average and Paeth on a pass's first scanline see zeros above.
  uint8_t first[3] = {7, 9, 0};
  pngUnfilterByte(&first[0], 2, 0, 0, 3, 1);
  pngUnfilterByte(&first[1], 4, 1, 0, 3, 1);
  EXPECT_EQ(first[0], 7);
  EXPECT_EQ(first[1], 16);  // Paeth with only a left neighbour predicts it
  uint8_t five = 3;
  // An unknown filter type is reported by a nonzero return, and the byte stays as it was.
  EXPECT_EQ(pngUnfilterByte(&five, 5, 0, 0, 2, 1), 1);
  EXPECT_EQ(five, 3);

  // The same cases through a whole decode, at 1, 3 and 4 bytes per pixel (each channel alike).
  struct Case {
    uint8_t filter;
    Bytes above;
    Bytes raw;
    uint8_t second;  // the rebuilt second byte of the lower row
  };
  // The rebuilt bytes wrap at 256: with filter 1, 200 stays and 100 + 200 = 300 becomes 44. With
  // filter 2 the lower row adds the one above, so 1 + 9 = 10.
  const Case cases[] = {{4, {20, 40}, {246, 5}, 45}, {4, {20, 10}, {20, 5}, 45},
                        {3, {0, 255}, {255, 1}, 0},  {1, {0, 0}, {200, 100}, 44},
                        {2, {7, 9}, {1, 1}, 10},     {0, {7, 9}, {1, 2}, 2}};
  for (const Case& c : cases) {
    for (const uint8_t colourType : {0, 2, 6}) {
      const size_t channels = colourType == 0 ? 1 : colourType == 2 ? 3 : 4;
      // The upper row has filter type 0, so its bytes reach the lower row's filter exactly as the
      // case lists them.
      Bytes scanlines = {0};
      // Repeating each value once per channel keeps the arithmetic of the one-channel case,
      // because the left neighbour of a byte is one whole pixel back, not one byte.
      for (const uint8_t v : c.above) scanlines.insert(scanlines.end(), channels, v);
      scanlines.push_back(c.filter);
      for (const uint8_t v : c.raw) scanlines.insert(scanlines.end(), channels, v);
      const Decoded d = decode(png({2, 2, 8, colourType}, scanlines));
      ASSERT_NE(d.image, nullptr);
      // Only the lowest channel is compared, since alpha differs by format: it is 0xFF for types 0
      // and 2 but a filtered sample for type 6.
      EXPECT_EQ(pixel(d.image.get(), 1, 1) & 0xFF, c.second)
          << "filter " << int{c.filter} << ", colour type " << int{colourType};
    }
  }
}

TEST(PngPixels, AFilterTypeAboveFourEndsTheDecode) {
  const Decoded plain = decode(png({1, 2, 8, 0}, {0, 1, 5, 2}));
  EXPECT_EQ(plain.image, nullptr);
  EXPECT_EQ(plain.failure, PngFailure::Filter);
  // In the last pass of an interlaced image.
  const Decoded interlaced = decode(png({1, 2, 8, 0, 1}, {0, 1, 255, 2}));
  EXPECT_EQ(interlaced.image, nullptr);
  EXPECT_EQ(interlaced.failure, PngFailure::Filter);
}

TEST(PngPixels, PackedSamplesStopAtTheWidth) {
  // The bits past the last sample of a scanline are never stored: padding words stay 0.
  struct Case {
    uint32_t width;
    uint8_t depth;
    Bytes row;
    std::string samples;  // the expected sample values, one digit (hex) each
  };
  // Where a row has spare bits, they are not all zero, so reading too far would show: 0xBF is
  // 10111111, of which a width of 3 takes 101. At 2 bits 0x1B splits into 0, 1, 2, 3, and the
  // following 0xBF gives a fifth sample of 2.
  const Case cases[] = {
      {3, 1, {0xBF}, "101"},
      {8, 1, {0xA5}, "10100101"},
      {9, 1, {0xA5, 0xFF}, "101001011"},
      {10, 1, {0x0F, 0x7F}, "0000111101"},
      {3, 2, {0x1B}, "012"},
      {5, 2, {0x1B, 0xBF}, "01232"},
      {3, 4, {0x9A, 0xBC}, "9ab"},
  };
  for (const Case& c : cases) {
    for (const uint8_t colourType : {0, 3}) {
      Bytes palette;
      // Entry i has red i and green 2 * i, so the index can be read back from the colour. The
      // chunk is also written for grey pictures, whose expected colours don't depend on it.
      for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(2 * i), 0});
      const Decoded d =
          decode(png({c.width, 1, c.depth, colourType}, unfiltered({c.row}), {{"PLTE", palette}}));
      ASSERT_NE(d.image, nullptr);
      const uint32_t max = (1u << c.depth) - 1;
      for (uint32_t x = 0; x < d.image->pitch / 4; ++x) {
        uint32_t expected = 0;
        if (x < c.width) {
          const uint32_t v =
              static_cast<uint32_t>(std::stoi(std::string(1, c.samples[x]), nullptr, 16));
          // The division is exact at these depths, giving factors of 255, 85 and 17 for 1, 2 and 4
          // bits.
          const uint32_t g = v * (255 / max);
          // Sample 2 at 2 bits becomes 0xFFAAAAAA as grey and 0xFF020400 through the palette.
          expected =
              colourType == 0 ? 0xFF000000u | g * 0x010101u : 0xFF000000u | v << 16 | 2 * v << 8;
        }
        EXPECT_EQ(pixel(d.image.get(), x, 0), expected)
            << c.width << " wide at " << int{c.depth} << " bits, type " << int{colourType} << ", x "
            << x;
      }
    }
  }
}

TEST(PngPixels, GreyKeysCompareTheSampleBeforeScaling) {
  struct Case {
    uint8_t depth;
    Bytes row;
    uint16_t key;
    uint32_t colour;
  };
  // A match clears the alpha and leaves the colour. At 2 bits 0x80 is sample 2, shown as 170: key
  // 2 matches it and key 170 doesn't. At 16 bits 0x12AC and 0x12AB end up as the same grey, yet
  // only the exact sample is transparent.
  const Case cases[] = {
      {8, {7}, 7, 0x00070707u},
      {8, {44}, 300, 0xFF2C2C2Cu},  // 300 can't match an 8-bit sample, not even 300 - 256
      {2, {0x80}, 2, 0x00AAAAAAu},
      {2, {0x80}, 170, 0xFFAAAAAAu},
      {1, {0x80}, 1, 0x00FFFFFFu},
      {16, {0x12, 0xAB}, 0x12AB, 0x00121212u},
      {16, {0x12, 0xAC}, 0x12AB, 0xFF121212u},
  };
  for (const Case& c : cases) {
    // The key is stored as a big-endian 16-bit value whatever the bit depth.
    const Bytes key = {uint8_t(c.key >> 8), uint8_t(c.key)};
    const Decoded d = decode(png({1, 1, c.depth, 0}, unfiltered({c.row}), {{"tRNS", key}}));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(pixel(d.image.get(), 0, 0), c.colour) << int{c.depth} << "-bit, key " << c.key;
  }
}

TEST(PngPixels, ColourKeysCompareAllThreeSamples) {
  struct Case {
    uint8_t depth;
    Bytes row;
    Bytes key;
    uint32_t colour;
  };
  // Each key is three big-endian 16-bit values, and one differing sample keeps the pixel opaque.
  // The last case differs only in blue's low byte, 8 against 9, which the stored colour no longer
  // shows.
  const Case cases[] = {
      {8, {1, 2, 3}, {0, 1, 0, 2, 0, 3}, 0x00010203u},
      {8, {1, 2, 4}, {0, 1, 0, 2, 0, 3}, 0xFF010204u},
      {8, {1, 2, 3}, {1, 1, 0, 2, 0, 3}, 0xFF010203u},  // red key 0x101 is not the sample 1
      {16, {1, 9, 2, 9, 3, 9}, {1, 9, 2, 9, 3, 9}, 0x00010203u},
      {16, {1, 9, 2, 9, 3, 8}, {1, 9, 2, 9, 3, 9}, 0xFF010203u},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(png({1, 1, c.depth, 2}, unfiltered({c.row}), {{"tRNS", c.key}}));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(pixel(d.image.get(), 0, 0), c.colour) << int{c.depth} << "-bit";
  }
}

TEST(PngPixels, PaletteIndicesBeyondThePaletteAreBlack) {
  Bytes palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(100 + i), 50, 60});
  // The palette has 16 entries, so 15 is the last valid index and 16 the first beyond it. Index 5
  // has red 105, which is 0x69.
  const Bytes row = {5, 15, 16, 200};
  const Decoded plain = decode(png({4, 1, 8, 3}, unfiltered({row}), {{"PLTE", palette}}));
  ASSERT_NE(plain.image, nullptr);
  EXPECT_EQ(pixel(plain.image.get(), 0, 0), 0xFF69323Cu);
  EXPECT_EQ(pixel(plain.image.get(), 1, 0), 0xFF73323Cu);
  EXPECT_EQ(pixel(plain.image.get(), 2, 0), 0xFF000000u);
  EXPECT_EQ(pixel(plain.image.get(), 3, 0), 0xFF000000u);

  // tRNS shorter than the palette: the remaining indices are opaque; longer: beyond the palette
  // its entries still count.
  Bytes alpha(8, 0x40);
  const Decoded keyed =
      decode(png({4, 1, 8, 3}, unfiltered({row}), {{"PLTE", palette}, {"tRNS", alpha}}));
  ASSERT_NE(keyed.image, nullptr);
  EXPECT_EQ(pixel(keyed.image.get(), 0, 0), 0x4069323Cu);
  EXPECT_EQ(pixel(keyed.image.get(), 1, 0), 0xFF73323Cu);
  EXPECT_EQ(pixel(keyed.image.get(), 3, 0), 0xFF000000u);
  // With 201 entries the last one belongs to index 200, which the row uses: the colour is still
  // black, but the alpha is now 0x10.
  alpha.assign(201, 0x10);
  const Decoded longer =
      decode(png({4, 1, 8, 3}, unfiltered({row}), {{"PLTE", palette}, {"tRNS", alpha}}));
  ASSERT_NE(longer.image, nullptr);
  EXPECT_EQ(pixel(longer.image.get(), 3, 0), 0x10000000u);
}

// ---- The whole-scanline decode against the byte-at-a-time steps -----------------------------

PngDecoder geometryOf(const Header& h) {
  // Only the header fields are set and no file is attached. This is enough for the pass size
  // functions, so the random data is cut to the decoder's own idea of each Adam7 pass.
  PngDecoder geometry{};
  geometry.width = static_cast<int32_t>(h.width);
  geometry.height = static_cast<int32_t>(h.height);
  geometry.bitDepth = h.bitDepth;
  geometry.colourType = h.colourType;
  geometry.interlaceMethod = h.interlace;
  return geometry;
}

// Random scanlines of the right sizes, each with a random filter type. With fewValues the bytes
// come from a handful of values, so that the Paeth ties come up often.
Bytes randomScanlines(const Header& h, std::mt19937& random, bool fewValues) {
  const PngDecoder geometry = geometryOf(h);
  const uint8_t someValues[] = {0, 10, 20, 40, 128, 255};
  Bytes scanlines;
  for (int pass = 1; pass <= (h.interlace ? 7 : 1); ++pass) {
    const uint64_t rowBytes = pngPassRowBytes(&geometry, pass);
    // An empty pass contributes nothing, not even filter bytes. A 1 x 1 interlaced picture, for
    // example, has pass 1 alone.
    if (rowBytes == 0) continue;
    for (uint64_t m = 0; m < pngPassRows(&geometry, pass); ++m) {
      scanlines.push_back(static_cast<uint8_t>(random() % 5));
      // Starts at 1 because rowBytes counts the filter byte, which has just been written.
      for (uint64_t i = 1; i < rowBytes; ++i) {
        scanlines.push_back(fewValues ? someValues[random() % 6] : static_cast<uint8_t>(random()));
      }
    }
  }
  return scanlines;
}

Bytes randomBytes(size_t count, std::mt19937& random) {
  Bytes out(count);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

TEST(PngPixels, WholeScanlinesGiveTheResultsOfTheByteSteps) {
  const std::pair<uint8_t, uint8_t> formats[] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                                 {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                                 {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
  // The fixed seed gives the same files on each run, so a mismatch can be repeated. Adding or
  // reordering a draw changes every file after it.
  std::mt19937 random(20261222);
  int compared = 0;
  for (const auto& [colourType, depth] : formats) {
    for (int round = 0; round < 24; ++round) {
      Header h;
      // The first 12 rounds stay within 12 x 12, where some Adam7 passes are often empty; pass 2,
      // for instance, needs a width of at least 5.
      h.width = 1 + random() % (round < 12 ? 12 : 40);
      h.height = 1 + random() % (round < 12 ? 12 : 40);
      h.bitDepth = depth;
      h.colourType = colourType;
      h.interlace = round % 2;
      // Odd rounds are interlaced and rounds 2 and 3 of every four use few values, so each group
      // of four covers all combinations of the two.
      const Bytes scanlines = randomScanlines(h, random, round % 4 >= 2);
      File f;
      f.header(h);
      // Anything from 0 to 256 entries, so indices beyond the palette are compared as well.
      if (colourType == 3) f.add("PLTE", randomBytes(3 * (random() % 257), random));
      if (round % 4 == 0 || round % 4 == 3) {
        // Keys that samples of few values will hit.
        const uint8_t k = static_cast<uint8_t>(random() % 3 * 10);
        // Below 8 bits the key is reduced to the sample range: at 4 bits 20 becomes 4, at 2 bits
        // 10 becomes 2.
        if (colourType == 0) f.add("tRNS", {0, depth < 8 ? uint8_t(k % (1 << depth)) : k});
        if (colourType == 2) f.add("tRNS", {0, k, 0, k, 0, k});
        if (colourType == 3) f.add("tRNS", randomBytes(random() % 257, random));
      }
      const Bytes file = f.image(scanlines).end().bytes;

      const Decoded fast = decode(file);
      // The decoder is filled in by hand because the reference takes over between parsing and
      // pixels. It points into file, which has to stay alive until the reference has been made.
      PngDecoder slow{};
      slow.fileBytes = file.data();
      slow.fileSize = static_cast<uint32_t>(file.size());
      slow.initialised = 0xFFFFFFFFu;
      pngParse(&slow);
      ASSERT_NE(slow.headerReady, 0u);
      const ImagePtr reference(pngtest::decodeByteByByte(&slow));
      pngRelease(&slow);
      ASSERT_NE(fast.image, nullptr);
      ASSERT_NE(reference, nullptr);
      // Compares the whole blocks, so a difference in the header or the row padding fails too.
      EXPECT_EQ(words(fast.image.get()), words(reference.get()))
          << "colour type " << int{colourType} << ", " << int{depth} << " bits, " << h.width
          << " x " << h.height << (h.interlace ? " interlaced" : "");
      ++compared;
    }
  }
  EXPECT_EQ(compared, 15 * 24);
}

// Rewrites the CRC of every chunk that still fits in the file, so that a spoilt byte reaches the
// step that reads it instead of stopping at the CRC test.
void fixCrcs(Bytes& file) {
  // Chunks begin after the 8-byte signature. Each takes 12 bytes besides its data: length, type
  // and CRC, 4 bytes apiece.
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                            uint32_t{file[at + 2]} << 8 | file[at + 3];
    // The loop condition keeps this subtraction from going below zero. A spoilt length that runs
    // past the end stops the walk, leaving this CRC and the later ones as they are.
    if (length > file.size() - at - 12) return;
    // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
    // type on. It is written back big-endian.
    uLong crc = crc32(0L, &file[at + 4], 4 + length);
    for (int i = 0; i < 4; ++i)
      file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

// Every byte spoilt in turn and every truncation: whatever comes out, nothing is read or written
// outside the buffers (the sanitizers watch) and a picture, when there is one, is whole.
TEST(PngPixels, SpoiltFilesNeverReachOutsideTheirBuffers) {
  std::mt19937 random(7);
  Bytes palette = randomBytes(12, random);
  const Header rgba{5, 5, 8, 6};
  const Header indexed{7, 3, 2, 3, 1};
  const Header grey{9, 4, 16, 0, 1};
  // Three different paths: plain RGBA, interlaced 2-bit indices with fewer alphas than palette
  // entries, and interlaced 16-bit grey with a key.
  const Bytes files[] = {
      png(rgba, randomScanlines(rgba, random, false)),
      File()
          .header(indexed)
          .add("PLTE", palette)
          .add("tRNS", {1, 2})
          .image(randomScanlines(indexed, random, true))
          .end()
          .bytes,
      png(grey, randomScanlines(grey, random, true), {{"tRNS", {0, 10}}}),
  };
  int decoded = 0;
  for (const Bytes& original : files) {
    // The unspoilt file has to decode, or the failures below would prove nothing.
    ASSERT_NE(decode(original).image, nullptr);
    for (size_t at = 0; at < original.size(); ++at) {
      for (const uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
        Bytes spoilt = original;
        spoilt[at] ^= flip;
        fixCrcs(spoilt);
        const Decoded d = decode(spoilt);
        // Null is a fine answer to a spoilt file; only a picture that does come back is checked
        // further.
        if (d.image == nullptr) continue;
        ++decoded;
        EXPECT_EQ(d.image->type, IMAGE_TAG);
        EXPECT_EQ(d.image->pitch, (d.image->width * 4 + 31) & ~31u);
      }
      // Takes every proper prefix, from the empty file to the one lacking just its last byte, and
      // none of them may give a picture.
      const Decoded cut =
          decode(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(at)));
      EXPECT_EQ(cut.image, nullptr) << at;
    }
  }
  // Flips in ancillary data, filter bytes and samples still decode; the sweep must reach them.
  EXPECT_GT(decoded, 0);
}

TEST(PngFiles, LoadPngReadsTheWholeFile) {
  const Bytes file = png({2, 1, 8, 2}, unfiltered({{1, 2, 3, 4, 5, 6}}));
  const std::string path = std::string(OKLOPNIK_BINARY_DIR) + "/png_load_test.png";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  const ImagePtr loaded(loadPng(path.c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(pixel(loaded.get(), 1, 0), 0xFF040506u);

  // Opening for writing empties the file, so this load meets a file of zero bytes and the next one
  // a missing file. Both must give null.
  out = std::fopen(path.c_str(), "wb");
  std::fclose(out);
  EXPECT_EQ(loadPng(path.c_str()), nullptr);
  std::remove(path.c_str());
  EXPECT_EQ(loadPng(path.c_str()), nullptr);
  EXPECT_EQ(loadPng(nullptr), nullptr);
}

TEST(PngFiles, LoadImageHandsPngNamesToTheDecoder) {
  const Bytes file = png({9, 1, 8, 6}, unfiltered({Bytes(36, 0x40)}));
  // The mixed-case extension checks that the choice of decoder ignores case.
  const std::string path = std::string(OKLOPNIK_BINARY_DIR) + "/png_loadimage_test.Png";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  Image* loaded = loadImage(path.c_str());
  ASSERT_NE(loaded, nullptr);
  // The decoder's own block: rows of 64 bytes where createImage would make 48.
  EXPECT_EQ(loaded->pitch, 64u);
  EXPECT_EQ(pixel(loaded, 8, 0), 0x40404040u);
  // Column 9 is the first padding word of the row: 9 pixels take 36 of the 64 bytes.
  EXPECT_EQ(pixel(loaded, 9, 0), 0u);
  destroyImage(loaded);
  std::remove(path.c_str());
}

}  // namespace
