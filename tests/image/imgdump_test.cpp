// The imgdump tool, run as a child process on a BMP built in code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "image_type/image.h"

namespace {

const std::string IMGDUMP = std::string(OKLOPNIK_BINARY_DIR) + "/tools/imgdump";

struct ToolRun {
  int status = -1;
  std::vector<uint8_t> out;
  std::string err;
};

std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(file);
  return bytes;
}

// Runs imgdump with `arguments`, its output and errors caught in files.
ToolRun run(const std::vector<std::string>& arguments) {
  const std::string base = ::testing::TempDir() + "oklopnik_imgdump_" + std::to_string(getpid());
  const std::string outPath = base + ".out";
  const std::string errPath = base + ".err";
  ToolRun result;
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen(outPath.c_str(), "wb", stdout) ||
        !std::freopen(errPath.c_str(), "wb", stderr)) {
      _exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(IMGDUMP.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(IMGDUMP.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(outPath);
  const std::vector<uint8_t> err = slurp(errPath);
  result.err.assign(err.begin(), err.end());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

class Imgdump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(IMGDUMP.c_str(), X_OK), 0) << "imgdump is not built at " << IMGDUMP;
    bmptest::BmpPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.bitsPerPixel = 32;
    picture.samples = {0x11223344u, 0x80FF0000u, 0x0000FF00u,
                       0xFF0000FFu, 0x00FFFFFFu, 0x7F010203u};
    samples_ = picture.samples;
    file_ = ::testing::TempDir() + "oklopnik_imgdump_" + std::to_string(getpid()) + ".bmp";
    ASSERT_TRUE(bmptest::writeFile(file_, bmptest::writeBmp(picture)));
  }
  void TearDown() override { std::remove(file_.c_str()); }

  std::string file_;
  std::vector<uint32_t> samples_;
};

TEST_F(Imgdump, WritesPamWithRgbaBytesRowByRow) {
  const ToolRun result = run({file_});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string header =
      "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(result.out.size(), header.size() + 3 * 2 * 4);
  EXPECT_EQ(std::string(result.out.begin(), result.out.begin() + long(header.size())), header);
  for (size_t i = 0; i < samples_.size(); ++i) {
    const uint8_t* rgba = result.out.data() + header.size() + 4 * i;
    const uint32_t word = samples_[i];
    EXPECT_EQ(rgba[0], uint8_t(word >> 16)) << i;
    EXPECT_EQ(rgba[1], uint8_t(word >> 8)) << i;
    EXPECT_EQ(rgba[2], uint8_t(word)) << i;
    EXPECT_EQ(rgba[3], uint8_t(word >> 24)) << i;
  }
}

// Rows wider than the tool's write buffer come out whole and in order.
TEST_F(Imgdump, WritesRowsWiderThanItsBuffer) {
  bmptest::BmpPicture picture;
  picture.width = 9000;
  picture.height = 2;
  for (uint32_t i = 0; i < 18000; ++i) picture.samples.push_back(i * 2654435761u >> 8);
  const std::string wide = file_ + ".wide.bmp";
  ASSERT_TRUE(bmptest::writeFile(wide, bmptest::writeBmp(picture)));
  const ToolRun result = run({wide});
  std::remove(wide.c_str());
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string header =
      "P7\nWIDTH 9000\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(result.out.size(), header.size() + 18000 * 4);
  int wrong = 0;
  for (size_t i = 0; i < 18000; ++i) {
    const uint8_t* rgba = result.out.data() + header.size() + 4 * i;
    const uint32_t word = picture.samples[i];
    const bool right = rgba[0] == uint8_t(word >> 16) && rgba[1] == uint8_t(word >> 8) &&
                       rgba[2] == uint8_t(word) && rgba[3] == 0xFF;
    if (!right && ++wrong <= 3) ADD_FAILURE() << "pixel " << i;
  }
  EXPECT_EQ(wrong, 0);
}

// --max-pixels sets the loaders' size limit for the run: the 3 x 2 picture loads at 6 and is
// refused at 5, in either output and in any order of the options.
TEST_F(Imgdump, MaxPixelsIsTheLoadersLimit) {
  const ToolRun at = run({"--max-pixels", "6", file_});
  EXPECT_EQ(at.status, 0) << at.err;
  EXPECT_EQ(at.out, run({file_}).out);
  const ToolRun block = run({"--max-pixels", "6", "--block", file_});
  EXPECT_EQ(block.status, 0) << block.err;
  EXPECT_EQ(block.out, run({"--block", file_}).out);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--max-pixels", "5", file_},
        {"--block", "--max-pixels", "5", file_},
        {"--max-pixels", "0", file_}}) {
    const ToolRun beyond = run(arguments);
    EXPECT_EQ(beyond.status, 1) << arguments[1];
    EXPECT_TRUE(beyond.out.empty());
    EXPECT_NE(beyond.err.find("gives no image"), std::string::npos) << beyond.err;
  }
}

TEST_F(Imgdump, BlockIsTheImageAsInMemory) {
  const ToolRun result = run({"--block", file_});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(result.out.size(), IMAGE_HEADER_SIZE + 2 * 16);
  Image header;
  std::memcpy(&header, result.out.data(), sizeof header);
  EXPECT_EQ(header.type, 7u);
  EXPECT_EQ(header.bytesPerPixel, 4);
  EXPECT_EQ(header.width, 3u);
  EXPECT_EQ(header.height, 2u);
  EXPECT_EQ(header.pitch, 16u);
  for (size_t y = 0; y < 2; ++y) {
    for (size_t x = 0; x < 4; ++x) {
      uint32_t word;
      std::memcpy(&word, result.out.data() + IMAGE_HEADER_SIZE + y * 16 + x * 4, 4);
      EXPECT_EQ(word, x < 3 ? samples_[y * 3 + x] : MASK_COLOR) << x << "," << y;
    }
  }
}

TEST_F(Imgdump, NoImageMeansExit1AndOneLineOnStderr) {
  for (const std::string& missing :
       {::testing::TempDir() + "oklopnik_no_such.bmp", ::testing::TempDir() + "x.gif"}) {
    const ToolRun result = run({missing});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.empty());
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST_F(Imgdump, UsageErrorsExit2) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{},
        {"--block"},
        {"--frame", file_},
        {file_, file_},
        {"--block", file_, file_},
        {"--block", "--block", file_},
        {"--help"},
        {"--max-pixels", file_},
        {"--max-pixels", "6"},
        {"--max-pixels", "x", file_},
        {"--max-pixels", "-1", file_},
        {"--max-pixels", "6x", file_},
        {"--max-pixels", "", file_},
        {"--max-pixels", "99999999999999999999999", file_}}) {
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments.size() << " arguments";
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("usage"), std::string::npos);
  }
}

}  // namespace
