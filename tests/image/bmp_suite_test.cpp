// Every file of the public BMP suite through loadImage. The good files our decoder accepts must
// match stb_image pixel for pixel; the rest must load without a fault, and those the decoder
// refuses must stay MASK_COLOR.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/load.h"
#include "platform/graphics.h"
#include "support/image_blocks.h"

namespace {

namespace fs = std::filesystem;

// The root comes from a compile-time macro, and the tests below are skipped when no directory
// exists there.
const fs::path SUITE = fs::path(OKLOPNIK_SHARED_DIR) / "suites" / "bmpsuite";

// Returns an empty vector when the file cannot be opened, which judge() then reports as not
// accepted because it is shorter than 54 bytes.
std::vector<uint8_t> readAll(const fs::path& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

// Reads a little-endian value: bytes 36 00 00 00 (hex) give 54. A read that would run past the end
// yields 0. Each byte is widened before its shift, so a high top byte cannot overflow a signed
// int.
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// The header as the decoder judges it.
struct Header {
  bool accepted = false;
  int32_t width = 0;
  int32_t height = 0;
  int bits = 0;
  uint32_t offset = 0;
};

Header judge(const std::vector<uint8_t>& bytes) {
  Header header;
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so the direct indexing of
  // bytes 28 and 29 below stays in range.
  if (bytes.size() < 54) return header;
  header.width = int32_t(u32(bytes, 18));
  // The signed conversion matters: a top-down BMP stores a negative height, which must fail the
  // height > 0 check instead of passing as a huge number.
  header.height = int32_t(u32(bytes, 22));
  header.bits = bytes[28] | bytes[29] << 8;
  header.offset = u32(bytes, 10);
  const bool depth = header.bits == 1 || header.bits == 4 || header.bits == 8 ||
                     header.bits == 24 || header.bits == 32;
  // Accepted means a 40-byte info header and compression 0, so RLE and bit-field files are
  // refused, as are 16-bit ones by the depth list.
  header.accepted = bytes[0] == 'B' && bytes[1] == 'M' && u32(bytes, 14) == 40 &&
                    u32(bytes, 30) == 0 && depth && header.width > 0 && header.height > 0;
  return header;
}

std::vector<fs::path> suiteFiles(const char* folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error_code overload a folder that cannot be opened gives an empty list instead of an
  // exception; the minimum counts in the tests then fail.
  for (const auto& entry : fs::directory_iterator(SUITE / folder, error)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

using testsupport::ImagePtr;
// Pixels from stb_image go back through its own free function, also when an ASSERT leaves the test
// early.
struct StbDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbPtr = std::unique_ptr<stbi_uc, StbDeleter>;

// stb_image refuses a palette in a 24-bit file; the suite's rgb24pal is rgb24's picture with an
// unused palette, so that picture is the reference.
std::string samePictureAs(const std::string& name) {
  return name == "rgb24pal.bmp" ? "rgb24.bmp" : name;
}

class BmpSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so neither openScreen nor the test body runs.
    if (!fs::is_directory(SUITE)) GTEST_SKIP() << "no BMP suite at " << SUITE;
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  }
};

TEST_F(BmpSuite, GoodFilesMatchTheReferenceDecoder) {
  int compared = 0;
  for (const fs::path& path : suiteFiles("g")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = readAll(path);
    const Header header = judge(bytes);
    if (!header.accepted) continue;
    const ImagePtr owned(loadImage(path.c_str()));
    const Image* image = owned.get();
    ASSERT_NE(image, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    const fs::path oracleFile = path.parent_path() / samePictureAs(path.filename().string());
    // The final 4 forces RGBA output whatever the file holds, hence the fixed stride of 4 below.
    const StbPtr owner(stbi_load(oracleFile.c_str(), &width, &height, &channels, 4));
    const stbi_uc* reference = owner.get();
    ASSERT_NE(reference, nullptr) << stbi_failure_reason();
    ASSERT_EQ(image->width, uint32_t(width));
    ASSERT_EQ(image->height, uint32_t(height));
    // Stored rows are padded to whole 32-bit words: 127 pixels at 24 bits are 381 bytes, and (3048
    // + 31) / 32 * 4 gives 384.
    const uint64_t rowBytes = (uint64_t(width) * uint64_t(header.bits) + 31) / 32 * 4;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = imageRow(image, uint32_t(y))[x];
        const stbi_uc* expected = reference + (size_t(y) * size_t(width) + size_t(x)) * 4;
        const uint32_t rgb = uint32_t(expected[0]) << 16 | uint32_t(expected[1]) << 8 | expected[2];
        ASSERT_EQ(pixel & 0x00FFFFFFu, rgb) << "pixel " << x << "," << y;
        // stb makes an all-zero alpha channel opaque; we keep the fourth byte as stored.
        uint32_t alpha = 0xFF;
        if (header.bits == 32) {
          // Accepted files are stored bottom-up, so the top row, y = 0, is the last one in the
          // file, at row height - 1.
          const size_t stored = header.offset + size_t(height - 1 - y) * rowBytes + size_t(x) * 4;
          alpha = bytes[stored + 3];
        }
        ASSERT_EQ(pixel >> 24, alpha) << "alpha of pixel " << x << "," << y;
      }
    }
    ++compared;
  }
  // Without this floor, a missing folder or a judge() that refused everything would pass with
  // nothing compared.
  EXPECT_GE(compared, 15) << "the suite's plain 1-, 4-, 8-, 24- and 32-bit files";
}

// Under the sanitizers a fault anywhere in the decoder ends this test with a report.
TEST_F(BmpSuite, EveryFileLoadsWithoutAFault) {
  int files = 0;
  for (const char* folder : {"g", "q", "b", "x"}) {
    for (const fs::path& path : suiteFiles(folder)) {
      SCOPED_TRACE(path.string());
      const Header header = judge(readAll(path));
      Image* image = loadImage(path.c_str());
      ++files;
      // A null result still counts as a file handled, but there are no pixels to check.
      if (image == nullptr) continue;
      if (!header.accepted) {
        for (uint32_t y = 0; y < image->height; ++y) {
          for (uint32_t x = 0; x < image->width; ++x) {
            ASSERT_EQ(imageRow(image, y)[x], MASK_COLOR) << "refused file, pixel " << x << "," << y;
          }
        }
      }
      destroyImage(image);
    }
  }
  EXPECT_GT(files, 80);
}

}  // namespace
