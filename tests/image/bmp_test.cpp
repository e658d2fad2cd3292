// loadBmp and the graphics service's BMP decoder, on files built in code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "image/load.h"
#include "image_type/size_limit.h"
#include "platform/graphics.h"
#include "support/bmp_writer.h"
#include "support/files.h"
#include "support/image_blocks.h"

namespace {

using bmptest::BmpPicture;

using testsupport::ImagePtr;

class Bmp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }
  void TearDown() override {
    setImageSizeLimit(IMAGE_SIZE_LIMIT);
    for (Image* image : images_) destroyImage(image);
    for (const std::string& path : paths_) std::remove(path.c_str());
  }

  std::string fileWith(const std::vector<uint8_t>& bytes, const std::string& name = "t.bmp") {
    const std::string path = ::testing::TempDir() + "oklopnik_bmp_" + std::to_string(getpid()) +
                             "_" + std::to_string(paths_.size()) + "_" + name;
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    paths_.push_back(path);
    return path;
  }
  Image* load(const std::vector<uint8_t>& bytes) { return keep(loadBmp(fileWith(bytes).c_str())); }
  Image* keep(Image* image) {
    if (image != nullptr) images_.push_back(image);
    return image;
  }

  static uint32_t at(const Image* image, int x, int y) { return imageRow(image, uint32_t(y))[x]; }
  static void expectAllMask(const Image* image) {
    for (uint32_t y = 0; y < image->height; ++y) {
      for (uint32_t x = 0; x < image->pitch / 4; ++x) {
        ASSERT_EQ(imageRow(image, y)[x], MASK_COLOR) << x << "," << y;
      }
    }
  }
  // The words a decoder must produce for the picture's samples.
  static uint32_t expectedPixel(const BmpPicture& picture, size_t paletteEntries, uint32_t sample) {
    switch (picture.bitsPerPixel) {
      case 24:
        return 0xFF000000u | (sample & 0x00FFFFFFu);
      case 32:
        return sample;
      default:
        return sample < paletteEntries ? 0xFF000000u | picture.palette[sample] : 0xFF000000u;
    }
  }

 private:
  std::vector<Image*> images_;
  std::vector<std::string> paths_;
};

struct DepthCase {
  uint16_t bits;
  int32_t width;
  int32_t height;
  size_t paletteEntries;
};

void PrintTo(const DepthCase& c, std::ostream* out) {
  *out << c.bits << "-bit " << c.width << "x" << c.height << ", " << c.paletteEntries
       << " palette entries";
}

class BmpDepths : public Bmp, public ::testing::WithParamInterface<DepthCase> {};

// Odd widths leave row padding in the file; short palettes leave indices that point beyond them.
TEST_P(BmpDepths, DecodesEveryPixelBottomUp) {
  const DepthCase& c = GetParam();
  BmpPicture picture;
  picture.width = c.width;
  picture.height = c.height;
  picture.bitsPerPixel = c.bits;
  for (size_t i = 0; i < c.paletteEntries; ++i) {
    picture.palette.push_back(uint32_t(0x10305070u + i * 0x00030507u) & 0x00FFFFFFu);
  }
  const uint32_t indexRange = c.bits <= 8 ? 1u << c.bits : 0;
  for (int32_t i = 0; i < c.width * c.height; ++i) {
    const uint32_t n = uint32_t(i) * 2654435761u;
    picture.samples.push_back(indexRange != 0 ? (n >> 13) % indexRange : c.bits == 24 ? n >> 8 : n);
  }
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, uint32_t(c.width));
  ASSERT_EQ(image->height, uint32_t(c.height));
  bool sawBeyondPalette = false;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      const uint32_t sample = picture.samples[size_t(y * c.width + x)];
      sawBeyondPalette = sawBeyondPalette || (indexRange != 0 && sample >= c.paletteEntries);
      ASSERT_EQ(at(image, x, y), expectedPixel(picture, c.paletteEntries, sample))
          << "pixel " << x << "," << y << " sample " << sample;
    }
    for (uint32_t x = uint32_t(c.width); x < image->pitch / 4; ++x) {
      ASSERT_EQ(imageRow(image, uint32_t(y))[x], MASK_COLOR) << "row padding";
    }
  }
  if (indexRange > c.paletteEntries && c.width * c.height > 40) {
    EXPECT_TRUE(sawBeyondPalette) << "the fixture should reach beyond its palette";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpDepths,
    ::testing::Values(DepthCase{1, 1, 1, 2}, DepthCase{1, 13, 5, 2}, DepthCase{1, 33, 3, 1},
                      DepthCase{4, 3, 4, 16}, DepthCase{4, 9, 7, 5}, DepthCase{4, 17, 3, 0},
                      DepthCase{8, 5, 3, 256}, DepthCase{8, 7, 9, 100}, DepthCase{8, 31, 4, 3},
                      DepthCase{24, 1, 1, 0}, DepthCase{24, 3, 2, 0}, DepthCase{24, 5, 7, 0},
                      DepthCase{24, 130, 3, 0}, DepthCase{32, 3, 3, 0}, DepthCase{32, 7, 2, 0}));

// The worked example: rows of 9 pixel bytes and 3 padding bytes, the first stored row at the
// bottom.
TEST_F(Bmp, TwentyFourBitThreeByTwo) {
  std::vector<uint8_t> file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  file[10] = 54;
  file[14] = 40;
  file[18] = 3;
  file[22] = 2;
  file[28] = 24;
  const uint8_t rows[24] = {0x10, 0x20, 0x30, 1,  2,  3,  4,  5,  6,  0xEE, 0xEE, 0xEE,
                            7,    8,    9,    10, 11, 12, 13, 14, 15, 0xEE, 0xEE, 0xEE};
  file.insert(file.end(), rows, rows + 24);
  Image* image = load(file);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(at(image, 0, 1), 0xFF302010u);
  EXPECT_EQ(at(image, 1, 1), 0xFF030201u);
  EXPECT_EQ(at(image, 2, 1), 0xFF060504u);
  EXPECT_EQ(at(image, 0, 0), 0xFF090807u);
  EXPECT_EQ(at(image, 2, 0), 0xFF0F0E0Du);
  EXPECT_EQ(at(image, 3, 0), MASK_COLOR);
}

// The palette is what lies between the header and the pixel offset, whatever the header's
// colour count says: here 4 written entries and 8 more bytes make 6.
TEST_F(Bmp, PaletteIsSizedByThePixelOffset) {
  BmpPicture picture;
  picture.width = 8;
  picture.bitsPerPixel = 8;
  picture.palette = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  picture.gap = {0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00};
  picture.samples = {0, 1, 2, 3, 4, 5, 6, 255};
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  const uint32_t expected[8] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu,
                                0xFF030201u, 0xFF060504u, 0xFF000000u, 0xFF000000u};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(image, x, 0), expected[x]) << x;
}

TEST_F(Bmp, OffsetBelowTheHeaderGivesNoPalette) {
  BmpPicture picture;
  picture.width = 4;
  picture.bitsPerPixel = 8;
  picture.pixelOffset = 50;  // rows start inside the header: the last 4 header bytes are row 0
  std::vector<uint8_t> file = bmptest::writeBmp(picture);
  file.resize(54);  // the 4-byte row is header bytes 50..53
  Image* image = load(file);
  ASSERT_NE(image, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(at(image, x, 0), 0xFF000000u) << x;
}

// Beyond 256 entries the rest is not palette; the rows still start at the offset.
TEST_F(Bmp, PaletteStopsAt256Entries) {
  BmpPicture picture;
  picture.width = 2;
  picture.bitsPerPixel = 8;
  for (uint32_t i = 0; i < 300; ++i) picture.palette.push_back(i * 0x010101u);
  picture.samples = {255, 7};
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(at(image, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(image, 1, 0), 0xFF070707u);
}

// The fourth byte of a 32-bit pixel is kept as its alpha, including 0.
TEST_F(Bmp, ThirtyTwoBitKeepsTheStoredFourthByte) {
  BmpPicture picture;
  picture.width = 3;
  picture.bitsPerPixel = 32;
  picture.samples = {0x00FF00FFu, 0x80123456u, 0xFFABCDEFu};
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(at(image, 0, 0), 0x00FF00FFu);
  EXPECT_EQ(at(image, 1, 0), 0x80123456u);
  EXPECT_EQ(at(image, 2, 0), 0xFFABCDEFu);
}

struct RefusalCase {
  const char* what;
  BmpPicture picture;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.what;
}

class BmpRefusals : public Bmp, public ::testing::WithParamInterface<RefusalCase> {};

// A refused file still gives an image of the header's size, untouched: MASK_COLOR throughout.
TEST_P(BmpRefusals, LeaveTheImageMaskColour) {
  BmpPicture picture = GetParam().picture;
  picture.width = 5;
  picture.height = 3;
  picture.samples.assign(15, 0x123456u);
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 5u);
  EXPECT_EQ(image->height, 3u);
  expectAllMask(image);
}

BmpPicture refused(void (*change)(BmpPicture&)) {
  BmpPicture picture;
  change(picture);
  return picture;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefusals,
    ::testing::Values(
        RefusalCase{"signature BA", refused([](BmpPicture& s) { s.signature[1] = 'A'; })},
        RefusalCase{"signature MB", refused([](BmpPicture& s) {
                      s.signature[0] = 'M';
                      s.signature[1] = 'B';
                    })},
        RefusalCase{"core header", refused([](BmpPicture& s) { s.infoHeaderSize = 12; })},
        RefusalCase{"v4 header", refused([](BmpPicture& s) { s.infoHeaderSize = 108; })},
        RefusalCase{"v5 header", refused([](BmpPicture& s) { s.infoHeaderSize = 124; })},
        RefusalCase{"15 bits", refused([](BmpPicture& s) { s.bitsPerPixel = 15; })},
        RefusalCase{"16 bits", refused([](BmpPicture& s) { s.bitsPerPixel = 16; })},
        RefusalCase{"0 bits", refused([](BmpPicture& s) { s.bitsPerPixel = 0; })},
        RefusalCase{"2 bits", refused([](BmpPicture& s) { s.bitsPerPixel = 2; })},
        RefusalCase{"64 bits", refused([](BmpPicture& s) { s.bitsPerPixel = 64; })},
        RefusalCase{"RLE8", refused([](BmpPicture& s) {
                      s.bitsPerPixel = 8;
                      s.compression = 1;
                    })},
        RefusalCase{"RLE4", refused([](BmpPicture& s) {
                      s.bitsPerPixel = 4;
                      s.compression = 2;
                    })},
        RefusalCase{"bit fields", refused([](BmpPicture& s) {
                      s.bitsPerPixel = 32;
                      s.compression = 3;
                    })},
        RefusalCase{"24 bits, compression 1", refused([](BmpPicture& s) { s.compression = 1; })}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST_F(Bmp, SixteenBitGivesAMaskColouredImageOfItsSize) {
  BmpPicture picture;
  picture.width = 32;
  picture.height = 32;
  picture.bitsPerPixel = 16;
  Image* image = load(bmptest::writeBmp(picture));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  expectAllMask(image);
}

TEST_F(Bmp, SizesCreateImageRefusesGiveNull) {
  BmpPicture picture;
  picture.height = -2;  // top-down
  picture.samples = {1, 2};
  EXPECT_EQ(load(bmptest::writeBmp(picture)), nullptr);
  picture.height = 2;
  picture.width = 0;
  EXPECT_EQ(load(bmptest::writeBmp(picture)), nullptr);
  picture.width = -7;
  EXPECT_EQ(load(bmptest::writeBmp(picture)), nullptr);
  EXPECT_EQ(loadBmp(nullptr), nullptr);
  EXPECT_EQ(loadBmp((::testing::TempDir() + "oklopnik_no_such_file.bmp").c_str()), nullptr);
  EXPECT_EQ(decodeBmpFile(nullptr), nullptr);
}

// Up to 22 bytes the height field is not all there: the zero-filled header gives height 0.
TEST_F(Bmp, FilesOf22BytesOrFewerGiveNull) {
  BmpPicture picture;
  picture.width = 3;
  picture.height = 3;
  const std::vector<uint8_t> whole = bmptest::writeBmp(picture);
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{18}, size_t{22}}) {
    EXPECT_EQ(load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length))), nullptr)
        << length << " bytes";
  }
  // With 23 bytes the height's low byte is there; the header is short, so nothing is decoded.
  Image* image = load(std::vector<uint8_t>(whole.begin(), whole.begin() + 23));
  ASSERT_NE(image, nullptr);
  expectAllMask(image);
}

// A file cut inside its rows keeps the rows that are wholly present (the bottom ones, stored
// first); the rest stays MASK_COLOR.
TEST_F(Bmp, ShortFileDecodesTheRowsThatArePresent) {
  BmpPicture picture;
  picture.width = 4;
  picture.height = 4;
  for (uint32_t i = 0; i < 16; ++i) picture.samples.push_back(0x010203u * (i + 1));
  std::vector<uint8_t> file = bmptest::writeBmp(picture);
  file.resize(54 + 12 * 2 + 6);  // two whole stored rows and half of the third
  Image* image = load(file);
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t expected =
          y >= 2 ? 0xFF000000u | picture.samples[size_t(y * 4 + x)] : MASK_COLOR;
      EXPECT_EQ(at(image, x, y), expected) << x << "," << y;
    }
  }
}

// A stored row of more than a megabyte is read a row at a time instead of in whole-row chunks:
// whole, and cut short in its second (upper) row.
TEST_F(Bmp, RowsLongerThanAMegabyteDecodeRowByRow) {
  constexpr int32_t WIDE = 262145;  // 32-bit pixels: one byte over a MiB a row
  BmpPicture picture;
  picture.width = WIDE;
  picture.height = 2;
  picture.bitsPerPixel = 32;
  for (int32_t i = 0; i < 2 * WIDE; ++i) picture.samples.push_back(0x01000000u * (i % 251) + i);
  std::vector<uint8_t> file = bmptest::writeBmp(picture);
  const Image* whole = load(file);
  ASSERT_NE(whole, nullptr);
  for (int y = 0; y < 2; ++y) {
    for (const int x : {0, 1, WIDE / 2, WIDE - 1}) {
      EXPECT_EQ(at(whole, x, y), picture.samples[size_t(y) * WIDE + size_t(x)]) << x << "," << y;
    }
  }
  file.resize(file.size() - size_t(WIDE) * 4 / 2);  // the upper row's second half is gone
  const Image* cut = load(file);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(at(cut, WIDE - 1, 1), picture.samples[size_t(WIDE) + WIDE - 1]) << "the lower row";
  EXPECT_EQ(at(cut, 0, 0), MASK_COLOR) << "the upper row, read only in part, is not written";
}

TEST_F(Bmp, PixelOffsetPastTheEndDecodesNothing) {
  for (int64_t offset : {int64_t{2000}, int64_t{0x7FFFFFFF}, int64_t{0xFFFFFFFF}}) {
    BmpPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.bitsPerPixel = 8;
    std::vector<uint8_t> file = bmptest::writeBmp(picture);
    const uint32_t o = uint32_t(offset);
    for (int b = 0; b < 4; ++b) file[size_t(10 + b)] = uint8_t(o >> (8 * b));
    Image* image = load(file);
    ASSERT_NE(image, nullptr);
    expectAllMask(image);
  }
}

// Headers that claim far more than the file holds, in rows read in whole-row chunks and in rows
// of over a megabyte read one at a time: nothing is read or written out of bounds, and with not one
// row whole in the file the image is MASK_COLOR throughout.
TEST_F(Bmp, HugeClaimsOnASmallFile) {
  setImageSizeLimit(uint64_t{1} << 20);
  for (int32_t width : {100000, 300000}) {
    for (uint16_t bits : {1, 8, 24, 32}) {
      BmpPicture picture;
      picture.width = width;
      picture.height = 3;
      picture.bitsPerPixel = bits;
      picture.storedRows = 0;
      std::vector<uint8_t> file = bmptest::writeBmp(picture);
      file.resize(2000, 0x5A);  // less than a row at any of these depths
      const Image* image = load(file);
      ASSERT_NE(image, nullptr) << width << " wide at " << bits << " bits";
      EXPECT_EQ(image->width, uint32_t(width));
      EXPECT_EQ(image->height, 3u);
      expectAllMask(image);
    }
  }
}

// The file is opened once and read front to back, never sought backwards: a pipe gives the
// picture as a file does, rows behind a palette or a gap included. (Opened a second time, a pipe
// would wait for a writer that has gone; the alarm turns that into a failure.)
TEST_F(Bmp, ReadsAPipeOnceFrontToBack) {
  std::vector<BmpPicture> pictures(2);
  pictures[0].width = 5;
  pictures[0].height = 3;
  pictures[0].bitsPerPixel = 8;
  pictures[0].palette = {0x102030, 0x405060, 0x708090};
  pictures[0].samples = {0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1, 0, 0, 0, 1};
  pictures[1].width = 3;
  pictures[1].height = 2;
  pictures[1].gap = std::vector<uint8_t>(10, 0xEE);  // skipped by reading: a pipe can't seek
  pictures[1].samples = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  for (const BmpPicture& picture : pictures) {
    const std::string path = ::testing::TempDir() + "oklopnik_bmp_pipe_" +
                             std::to_string(getpid()) + "_" + std::to_string(picture.bitsPerPixel) +
                             ".bmp";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    const std::vector<uint8_t> bytes = bmptest::writeBmp(picture);
    EXPECT_EXIT(
        {
          alarm(30);
          std::thread writer([&] { (void)testsupport::writeFile(path, bytes); });
          Image* image = loadBmp(path.c_str());
          writer.join();
          bool same = image != nullptr && image->width == uint32_t(picture.width) &&
                      image->height == uint32_t(picture.height);
          for (size_t i = 0; same && i < picture.samples.size(); ++i) {
            const int x = int(i % size_t(picture.width));
            const int y = int(i / size_t(picture.width));
            same = at(image, x, y) ==
                   expectedPixel(picture, picture.palette.size(), picture.samples[i]);
          }
          std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
  }
}

// Every byte of small files of each depth set to a few telling values, and every cut of them:
// under the sanitizers any read or write out of bounds ends the test with a report. Whatever the
// damage, a non-null result has the header's size and untouched row padding.
TEST_F(Bmp, CorruptionSweep) {
  constexpr uint64_t SWEEP_LIMIT = uint64_t{1} << 16;
  setImageSizeLimit(SWEEP_LIMIT);
  for (uint16_t bits : {1, 4, 8, 24, 32}) {
    BmpPicture picture;
    picture.width = 5;
    picture.height = 3;
    picture.bitsPerPixel = bits;
    if (bits <= 8) picture.palette.assign(size_t{1} << std::min<int>(bits, 4), 0x123456u);
    for (uint32_t i = 0; i < 15; ++i) picture.samples.push_back(i * 0x0A0B0C0Du);
    const std::vector<uint8_t> whole = bmptest::writeBmp(picture);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t at = 0; at < whole.size(); ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x7F}}) {
        std::vector<uint8_t> bytes = whole;
        bytes[at] = value;
        damaged.push_back(bytes);
      }
      damaged.emplace_back(whole.begin(), whole.begin() + long(at));
    }
    const std::string path = fileWith({});
    for (const std::vector<uint8_t>& bytes : damaged) {
      uint8_t header[54] = {};
      std::copy(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 54)), header);
      const auto field = [&](size_t at) {
        return int32_t(uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 |
                       uint32_t(header[at + 2]) << 16 | uint32_t(header[at + 3]) << 24);
      };
      const int64_t width = field(18);
      const int64_t height = field(22);
      ASSERT_TRUE(testsupport::writeFile(path, bytes));
      const ImagePtr image(loadBmp(path.c_str()));
      // A damaged size byte can claim hundreds of megabytes: beyond the limit set above that is
      // null, from the header alone.
      if (width > 0 && height > 0 && width * height > int64_t{SWEEP_LIMIT}) {
        ASSERT_FALSE(image) << width << " x " << height;
      }
      if (!image) continue;
      ASSERT_EQ(int64_t{image->width}, width);
      ASSERT_EQ(int64_t{image->height}, height);
      for (uint32_t y = 0; y < image->height; ++y) {
        for (uint32_t x = image->width; x < image->pitch / 4; ++x) {
          ASSERT_EQ(imageRow(image.get(), y)[x], MASK_COLOR);
        }
      }
    }
  }
}

}  // namespace
