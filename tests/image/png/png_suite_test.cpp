// The public PNG suite: every valid file decodes to what libpng makes of it with the same meaning
// (palette and low depths expanded, 16 bits cut to the high byte, tRNS as alpha, grey as RGB, no
// gamma), and every broken one (x*) gives null.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png_test_support.h"
#include "support/files.h"
#include "support/png_oracle.h"

namespace {

using namespace pngtest;
namespace fs = std::filesystem;

fs::path suiteDir() {
  return fs::path(OKLOPNIK_SHARED_DIR) / "suites" / "pngsuite";
}

// The error_code overload leaves the loop with nothing to visit when the folder can't be opened,
// so the list comes back empty instead of throwing. Directory order is unspecified; sorting makes
// runs repeatable.
std::vector<std::string> suiteFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(suiteDir(), error)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PngSuite : public testing::Test {
 protected:
  // A skip here keeps the test body from running; otherwise an empty list would fail the file
  // counts below.
  void SetUp() override {
    if (!fs::is_directory(suiteDir())) GTEST_SKIP() << "no PNG suite at " << suiteDir();
  }
};

TEST_F(PngSuite, ValidFilesMatchLibpng) {
  int valid = 0;
  for (const std::string& name : suiteFiles()) {
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const Bytes file = testsupport::readFileBytes((suiteDir() / name).string());
    LibpngPicture oracle;
    ASSERT_TRUE(decodeWithLibpng(file.data(), file.size(), oracle));
    const Decoded d = decode(file);
    ASSERT_NE(d.image, nullptr) << "failure " << static_cast<int>(d.failure);
    ASSERT_EQ(d.image->width, oracle.width);
    ASSERT_EQ(d.image->height, oracle.height);
    // Rows take 4 bytes a pixel, rounded up to a multiple of 32: width 9 gives 36 + 31 = 67,
    // masked to 64.
    ASSERT_EQ(d.image->pitch, (oracle.width * 4 + 31) & ~31u);
    int wrong = 0;
    for (uint32_t y = 0; y < oracle.height; ++y) {
      const uint32_t* row = imageRow(d.image.get(), y);
      // Runs over the whole pitch, so the padding must be zero too: at width 9, x from 9 to 15
      // expects 0.
      for (uint32_t x = 0; x < d.image->pitch / 4; ++x) {
        const uint32_t expected = x < oracle.width ? oracle.at(x, y) : 0;
        // Every mismatch is counted, but only a file's first three are printed.
        if (row[x] != expected && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << row[x]
                        << ", libpng 0x" << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    ++valid;
  }
  // An incomplete suite would otherwise pass unnoticed, as the loop checks just what it finds.
  EXPECT_EQ(valid, 161);
}

TEST_F(PngSuite, BrokenFilesGiveNull) {
  int broken = 0;
  for (const std::string& name : suiteFiles()) {
    if (name[0] != 'x') continue;
    const Bytes file = testsupport::readFileBytes((suiteDir() / name).string());
    // EXPECT rather than ASSERT, so one run names every broken file that decodes.
    EXPECT_EQ(decode(file).image, nullptr) << name;
    ++broken;
  }
  EXPECT_EQ(broken, 14);
}

TEST_F(PngSuite, LoadPngReadsTheSuiteFiles) {
  const std::string path = (suiteDir() / "basn6a08.png").string();
  const ImagePtr loaded(loadPng(path.c_str()));
  ASSERT_NE(loaded, nullptr);
  const Bytes file = testsupport::readFileBytes(path);
  const Decoded d = decode(file);
  ASSERT_NE(d.image, nullptr);
  // One block from the Image pointer on: 32 bytes, then 32 rows. At a pitch of 128 that is 32 +
  // 4096 = 4128 bytes.
  EXPECT_EQ(std::memcmp(loaded.get(), d.image.get(), 32 + size_t{d.image->pitch} * 32), 0);
}

}  // namespace
