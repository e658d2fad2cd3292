// The public PNG suite: every valid file decodes to what libpng makes of it with the same meaning
// (palette and low depths expanded, 16 bits cut to the high byte, tRNS as alpha, grey as RGB, no
// gamma), and every broken one (x*) gives null.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png_test_support.h"

namespace {

using namespace pngtest;
namespace fs = std::filesystem;

fs::path suiteDir() {
  return fs::path(OKLOPNIK_SHARED_DIR) / "suites" / "pngsuite";
}

std::vector<std::string> suiteFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(suiteDir(), error)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Oracle {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows without padding
};

struct MemoryReader {
  const Bytes* bytes;
  size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// libpng's reading of the file, turned into our colours. False when libpng refuses it.
bool decodeWithLibpng(const Bytes& file, Oracle& oracle) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  std::vector<png_bytep> rows;
  std::vector<uint8_t> bytes;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, readFromMemory);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  oracle.width = png_get_image_width(png, info);
  oracle.height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t{oracle.width} * 4) png_error(png, "not RGBA");
  bytes.resize(size_t{oracle.width} * oracle.height * 4);
  for (uint32_t y = 0; y < oracle.height; ++y) rows.push_back(&bytes[size_t{y} * oracle.width * 4]);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  oracle.pixels.resize(size_t{oracle.width} * oracle.height);
  for (size_t i = 0; i < oracle.pixels.size(); ++i) {
    const uint8_t* p = &bytes[4 * i];
    oracle.pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return true;
}

class PngSuite : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(suiteDir())) GTEST_SKIP() << "no PNG suite at " << suiteDir();
  }
};

TEST_F(PngSuite, ValidFilesMatchLibpng) {
  int valid = 0;
  for (const std::string& name : suiteFiles()) {
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const Bytes file = readFile(suiteDir() / name);
    Oracle oracle;
    ASSERT_TRUE(decodeWithLibpng(file, oracle));
    const Decoded d = decode(file);
    ASSERT_NE(d.image, nullptr) << "failure " << static_cast<int>(d.failure);
    ASSERT_EQ(d.image->width, oracle.width);
    ASSERT_EQ(d.image->height, oracle.height);
    ASSERT_EQ(d.image->pitch, (oracle.width * 4 + 31) & ~31u);
    int wrong = 0;
    for (uint32_t y = 0; y < oracle.height; ++y) {
      const uint32_t* row = imageRow(d.image.get(), y);
      for (uint32_t x = 0; x < d.image->pitch / 4; ++x) {
        const uint32_t expected =
            x < oracle.width ? oracle.pixels[size_t{y} * oracle.width + x] : 0;
        if (row[x] != expected && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << row[x]
                        << ", libpng 0x" << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    ++valid;
  }
  EXPECT_EQ(valid, 161);
}

TEST_F(PngSuite, BrokenFilesGiveNull) {
  int broken = 0;
  for (const std::string& name : suiteFiles()) {
    if (name[0] != 'x') continue;
    const Bytes file = readFile(suiteDir() / name);
    EXPECT_EQ(decode(file).image, nullptr) << name;
    ++broken;
  }
  EXPECT_EQ(broken, 14);
}

TEST_F(PngSuite, LoadPngReadsTheSuiteFiles) {
  const std::string path = (suiteDir() / "basn6a08.png").string();
  const ImagePtr loaded(loadPng(path.c_str()));
  ASSERT_NE(loaded, nullptr);
  const Bytes file = readFile(path);
  const Decoded d = decode(file);
  ASSERT_NE(d.image, nullptr);
  EXPECT_EQ(std::memcmp(loaded.get(), d.image.get(), 32 + size_t{d.image->pitch} * 32), 0);
}

}  // namespace
