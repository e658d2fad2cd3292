// The loaders' one size limit, through loadImage: a picture of at most imageSizeLimit() pixels is
// made, one with more gives null, in every format, at the default limit and at limits a program
// sets. The game's own sprites' limit of their own, through loadSprite. And the small hostile files
// that once cost gigabytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "image/load.h"
#include "image_type/size_limit.h"
#include "platform/graphics.h"
#include "support/bmp_writer.h"
#include "support/files.h"
#include "support/jpeg_writer.h"
#include "support/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class Format { Bmp, Png, Jpeg };

const char* extension(Format format) {
  return format == Format::Bmp ? ".bmp" : format == Format::Png ? ".png" : ".jpg";
}

// A 1-bit greyscale PNG whose one stream inflates to exactly the scanlines of its size, all zero:
// every step up to the pixels would accept it.
Bytes pngClaiming(uint32_t width, uint32_t height) {
  const uint64_t scanline = 1 + (uint64_t{width} + 7) / 8;
  return pngtest::File()
      .header({width, height, 1, 0})
      .add("IDAT", pngtest::zlibOfZeros(scanline * height))
      .end()
      .bytes;
}

// The smallest file of the format that claims a picture of width x height: a BMP header with no
// rows, the PNG above, a grey baseline JPEG cut after its first scan header (libjpeg makes up
// the missing rows).
Bytes claiming(Format format, uint32_t width, uint32_t height) {
  switch (format) {
    case Format::Bmp: {
      bmptest::BmpPicture picture;
      picture.width = int32_t(width);
      picture.height = int32_t(height);
      picture.storedRows = 0;
      return bmptest::writeBmp(picture);
    }
    case Format::Png:
      return pngClaiming(width, height);
    default:
      return jpegtest::cutAfterFirstScanHeader(
          jpegtest::withFrameSize(jpegtest::encodeGrey(8, 8), uint16_t(width), uint16_t(height)));
  }
}

class SizeLimit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 0, 0), 0); }
  void TearDown() override {
    setImageSizeLimit(IMAGE_SIZE_LIMIT);
    for (const std::string& path : paths_) std::remove(path.c_str());
  }

  Image* load(Format format, const Bytes& bytes, Image* (*loader)(const char*) = loadImage) {
    const std::string path = ::testing::TempDir() + "oklopnik_limit_" + std::to_string(getpid()) +
                             "_" + std::to_string(paths_.size()) + extension(format);
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    paths_.push_back(path);
    testing::internal::CaptureStderr();  // libjpeg's warning about the missing rows
    Image* image = loader(path.c_str());
    testing::internal::GetCapturedStderr();
    return image;
  }

 private:
  std::vector<std::string> paths_;
};

struct LimitCase {
  Format format;
  uint32_t width;
  uint32_t height;
  uint64_t limit;
  bool loads;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << extension(c.format) << " " << c.width << " x " << c.height << " at a limit of " << c.limit
       << (c.loads ? " loads" : " gives null");
}

class SizeLimits : public SizeLimit, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SizeLimits, AtTheLimitLoadsBeyondItGivesNull) {
  const LimitCase& c = GetParam();
  setImageSizeLimit(c.limit);
  Image* image = load(c.format, claiming(c.format, c.width, c.height));
  if (!c.loads) {
    EXPECT_EQ(image, nullptr);
    destroyImage(image);
    return;
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  // Exactly what the file gives: nothing at all from the BMP, zeros (black) from the PNG, the same
  // everywhere. libjpeg makes up the JPEG's missing rows as it likes.
  if (c.format != Format::Jpeg) {
    const uint32_t want = c.format == Format::Bmp ? MASK_COLOR : 0xFF000000u;
    for (uint32_t y : {0u, c.height / 2, c.height - 1}) {
      const uint32_t* row = imageRow(image, y);
      for (uint32_t x = 0; x<c.width; x += c.width> 64 ? 61 : 1) {
        ASSERT_EQ(row[x], want) << x << "," << y;
      }
      ASSERT_EQ(row[c.width - 1], want) << y;
    }
  }
  destroyImage(image);
}

constexpr uint64_t LIMIT = IMAGE_SIZE_LIMIT;

INSTANTIATE_TEST_SUITE_P(
    Claims, SizeLimits,
    ::testing::Values(
        // The default: 2^27 pixels, 512 MiB of picture.
        LimitCase{Format::Bmp, 16384, 8192, LIMIT, true},
        LimitCase{Format::Bmp, 16384, 8193, LIMIT, false},
        LimitCase{Format::Bmp, 8193, 16384, LIMIT, false},
        LimitCase{Format::Png, 16384, 8192, LIMIT, true},
        LimitCase{Format::Png, 16385, 8192, LIMIT, false},
        LimitCase{Format::Jpeg, 16384, 8192, LIMIT, true},
        LimitCase{Format::Jpeg, 16384, 8193, LIMIT, false},
        // Limits a program sets for itself.
        LimitCase{Format::Bmp, 10, 10, 100, true}, LimitCase{Format::Bmp, 10, 11, 100, false},
        LimitCase{Format::Bmp, 100, 1, 100, true}, LimitCase{Format::Bmp, 101, 1, 100, false},
        LimitCase{Format::Png, 10, 10, 100, true}, LimitCase{Format::Png, 11, 10, 100, false},
        LimitCase{Format::Png, 1, 100, 100, true}, LimitCase{Format::Png, 1, 101, 100, false},
        LimitCase{Format::Jpeg, 10, 10, 100, true}, LimitCase{Format::Jpeg, 10, 11, 100, false},
        LimitCase{Format::Jpeg, 100, 1, 100, true}, LimitCase{Format::Jpeg, 101, 1, 100, false},
        LimitCase{Format::Bmp, 1, 1, 0, false}, LimitCase{Format::Png, 1, 1, 0, false},
        LimitCase{Format::Jpeg, 1, 1, 0, false},
        LimitCase{Format::Bmp, 32768, 32768, uint64_t{1} << 30, false}),
    [](const ::testing::TestParamInfo<LimitCase>& param) {
      const LimitCase& c = param.param;
      return std::string(extension(c.format) + 1) + "_" + std::to_string(c.width) + "x" +
             std::to_string(c.height) + "_limit" + std::to_string(c.limit);
    });

// The limit a program sets holds for every later load, and the default comes back when it is set
// again.
TEST_F(SizeLimit, TheProgramsSettingStays) {
  EXPECT_EQ(imageSizeLimit(), IMAGE_SIZE_LIMIT);
  setImageSizeLimit(6);
  EXPECT_EQ(imageSizeLimit(), 6u);
  for (Format format : {Format::Bmp, Format::Png, Format::Jpeg}) {
    Image* small = load(format, claiming(format, 3, 2));
    EXPECT_NE(small, nullptr) << extension(format);
    destroyImage(small);
    EXPECT_EQ(load(format, claiming(format, 7, 1)), nullptr) << extension(format);
  }
  setImageSizeLimit(IMAGE_SIZE_LIMIT);
  Image* again = load(Format::Png, claiming(Format::Png, 7, 1));
  EXPECT_NE(again, nullptr);
  destroyImage(again);
}

struct SpriteCase {
  Format format;
  uint32_t width;
  uint32_t height;
  bool sprite;  // whether loadSprite makes it; loadImage makes every one of them
};

void PrintTo(const SpriteCase& c, std::ostream* out) {
  *out << extension(c.format) << " " << c.width << " x " << c.height
       << (c.sprite ? " is a sprite" : " is no sprite");
}

class SpriteLimits : public SizeLimit, public ::testing::WithParamInterface<SpriteCase> {};

// A sprite is at most 1024 x 1024 pixels; the photographs' limit stays for every other load, and
// the program's own limit is as it was once a sprite is loaded.
TEST_P(SpriteLimits, HoldTheGamesOwnPicturesOnly) {
  const SpriteCase& c = GetParam();
  Image* sprite = load(c.format, claiming(c.format, c.width, c.height), loadSprite);
  EXPECT_EQ(sprite != nullptr, c.sprite);
  if (sprite != nullptr) {
    EXPECT_EQ(sprite->width, c.width);
  }
  destroyImage(sprite);
  EXPECT_EQ(imageSizeLimit(), IMAGE_SIZE_LIMIT);
  Image* image = load(c.format, claiming(c.format, c.width, c.height));
  EXPECT_NE(image, nullptr);
  destroyImage(image);
}

INSTANTIATE_TEST_SUITE_P(Claims, SpriteLimits,
                         ::testing::Values(SpriteCase{Format::Bmp, 1024, 1024, true},
                                           SpriteCase{Format::Bmp, 1024, 1025, false},
                                           SpriteCase{Format::Bmp, 4096, 256, true},
                                           SpriteCase{Format::Bmp, 4097, 256, false},
                                           SpriteCase{Format::Png, 1024, 1024, true},
                                           SpriteCase{Format::Png, 1025, 1024, false},
                                           SpriteCase{Format::Png, 1, 1048576, true},
                                           SpriteCase{Format::Png, 1, 1048577, false},
                                           SpriteCase{Format::Jpeg, 1024, 1024, true},
                                           SpriteCase{Format::Jpeg, 1024, 1025, false}),
                         [](const ::testing::TestParamInfo<SpriteCase>& param) {
                           const SpriteCase& c = param.param;
                           return std::string(extension(c.format) + 1) + "_" +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

// A lower limit of the program's own holds for sprites too.
TEST_F(SizeLimit, ALowerSettingHoldsForSprites) {
  setImageSizeLimit(6);
  Image* small = load(Format::Bmp, claiming(Format::Bmp, 3, 2), loadSprite);
  EXPECT_NE(small, nullptr);
  destroyImage(small);
  EXPECT_EQ(load(Format::Bmp, claiming(Format::Bmp, 7, 1), loadSprite), nullptr);
  EXPECT_EQ(imageSizeLimit(), 6u);
}

// Small files in a sprite's place that claim hundreds of megabytes: null from the header, where
// loadImage would take them.
TEST_F(SizeLimit, HostileSpritesGiveNull) {
  // 62 bytes: a 1-bit header of 11585 x 11585 and its palette, no rows (542 MB as words).
  bmptest::BmpPicture oneBit;
  oneBit.width = oneBit.height = 11585;
  oneBit.bitsPerPixel = 1;
  oneBit.palette = {0x000000, 0xFFFFFF};
  oneBit.storedRows = 0;
  const Bytes small = bmptest::writeBmp(oneBit);
  EXPECT_EQ(small.size(), 62u);
  EXPECT_EQ(load(Format::Bmp, small, loadSprite), nullptr);
  // 10 KB claiming 11000 x 11000 in RLE8, which the decoder does not read: loadImage still makes
  // the header's picture of it.
  bmptest::BmpPicture rle;
  rle.width = rle.height = 11000;
  rle.bitsPerPixel = 8;
  rle.compression = 1;
  rle.palette = std::vector<uint32_t>(256, 0x808080);
  rle.gap = std::vector<uint8_t>(10000, 0);
  rle.storedRows = 0;
  EXPECT_EQ(load(Format::Bmp, bmptest::writeBmp(rle), loadSprite), nullptr);
}

struct HostileFile {
  const char* what;
  Format format;
  Bytes (*make)();
};

void PrintTo(const HostileFile& c, std::ostream* out) {
  *out << c.what;
}

class HostileFiles : public SizeLimit, public ::testing::WithParamInterface<HostileFile> {};

// Files of a few bytes to a few hundred kilobytes that claim gigabytes of picture: each one gives
// null from its header, before anything of that size is taken.
TEST_P(HostileFiles, GiveNullFromTheHeader) {
  const Bytes file = GetParam().make();
  EXPECT_LT(file.size(), size_t{300} << 10) << "the hostile files are small";
  EXPECT_EQ(load(GetParam().format, file), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, HostileFiles,
    ::testing::Values(HostileFile{"BMP 32767 x 32767 without pixel data", Format::Bmp,
                                  [] {
                                    bmptest::BmpPicture picture;
                                    picture.width = 32767;
                                    picture.height = 32767;
                                    picture.bitsPerPixel = 1;
                                    picture.palette = {0x000000, 0xFFFFFF};
                                    picture.storedRows = 0;
                                    return bmptest::writeBmp(picture);
                                  }},
                      HostileFile{"BMP 100000 x 10000", Format::Bmp,
                                  [] { return claiming(Format::Bmp, 100000, 10000); }},
                      HostileFile{"PNG 1-bit 8 x 134217720, a stream of exactly that size",
                                  Format::Png, [] { return pngClaiming(8, 134217720); }},
                      HostileFile{"PNG 1-bit 1073741808 x 1", Format::Png,
                                  [] { return pngClaiming(1073741808, 1); }},
                      HostileFile{
                          "JPEG progressive, frame of 65500 x 65500", Format::Jpeg,
                          [] {
                            return jpegtest::cutAfterFirstScanHeader(jpegtest::withFrameSize(
                                jpegtest::encodeGrey(8, 8, jpegtest::scansOf(64)), 65500, 65500));
                          }},
                      HostileFile{"JPEG baseline 32000 x 32000 cut after the header", Format::Jpeg,
                                  [] { return claiming(Format::Jpeg, 32000, 32000); }}),
    [](const ::testing::TestParamInfo<HostileFile>& param) {
      std::string name;
      for (const char* c = param.param.what; *c != 0 && *c != ','; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
