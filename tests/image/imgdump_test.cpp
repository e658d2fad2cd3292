// The imgdump tool, run as a child process on a BMP built in code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_type/image.h"
#include "support/bmp_writer.h"
#include "support/files.h"
#include "support/jpeg_writer.h"
#include "support/process.h"

namespace {

// Runs the built imgdump as a child process and judges it by exit code, standard output and
// standard error alone. Before each test the fixture writes a 3 x 2 BMP and keeps its pixel words,
// so expected bytes are worked out from the same words that went into the file. The default output
// is checked as a PAM text header followed by RGBA bytes, the --block output as an Image header
// followed by padded rows. Exit code 0 goes with a picture, 1 with a file that gives no image and
// 2 with a bad command line.
const std::string IMGDUMP = std::string(OKLOPNIK_BINARY_DIR) + "/tools/imgdump";

// Runs imgdump with `arguments`; its output and errors come back whole.
testsupport::CommandResult run(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {IMGDUMP};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testsupport::runCommand(command, {}, std::chrono::seconds(60));
}

// The bytes of what a run wrote, from byte `at`.
const uint8_t* bytesOf(const std::string& output, size_t at) {
  // The pointer looks into `output` and is not bounds-checked, so the string must outlive it and
  // callers assert the output's size first.
  return reinterpret_cast<const uint8_t*>(output.data()) + at;
}

class Imgdump : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing tool shows up as
    // this message instead of as wrong exit codes.
    ASSERT_EQ(access(IMGDUMP.c_str(), X_OK), 0) << "imgdump is not built at " << IMGDUMP;
    bmptest::BmpPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.bitsPerPixel = 32;
    // Alpha sits in the top byte, then red, green and blue. Four different bytes in the first word
    // expose any swapped channel: 0x11223344 must leave the tool as 22 33 44 11.
    picture.samples = {0x11223344u, 0x80FF0000u, 0x0000FF00u,
                       0xFF0000FFu, 0x00FFFFFFu, 0x7F010203u};
    samples_ = picture.samples;
    // The process id keeps test processes running side by side from overwriting each other's
    // picture.
    file_ = ::testing::TempDir() + "oklopnik_imgdump_" + std::to_string(getpid()) + ".bmp";
    ASSERT_TRUE(testsupport::writeFile(file_, bmptest::writeBmp(picture)));
  }
  void TearDown() override { std::remove(file_.c_str()); }

  std::string file_;
  std::vector<uint32_t> samples_;
};

TEST_F(Imgdump, WritesPamWithRgbaBytesRowByRow) {
  const testsupport::CommandResult result = run({file_});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string header =
      "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // The exact size, 24 bytes past the header, rules out trailing output and makes the reads below
  // stay in range.
  ASSERT_EQ(result.out.size(), header.size() + 3 * 2 * 4);
  EXPECT_EQ(result.out.substr(0, header.size()), header);
  for (size_t i = 0; i < samples_.size(); ++i) {
    const uint8_t* rgba = bytesOf(result.out, header.size() + 4 * i);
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
  // The product wraps at 32 bits and the shift clears the top byte, giving scattered 24-bit
  // colours: i = 1 gives 0x009E3779, expected in the output as 9E 37 79 FF.
  for (uint32_t i = 0; i < 18000; ++i) picture.samples.push_back(i * 2654435761u >> 8);
  const std::string wide = file_ + ".wide.bmp";
  ASSERT_TRUE(testsupport::writeFile(wide, bmptest::writeBmp(picture)));
  const testsupport::CommandResult result = run({wide});
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // file behind.
  std::remove(wide.c_str());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string header =
      "P7\nWIDTH 9000\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(result.out.size(), header.size() + 18000 * 4);
  int wrong = 0;
  for (size_t i = 0; i < 18000; ++i) {
    const uint8_t* rgba = bytesOf(result.out, header.size() + 4 * i);
    const uint32_t word = picture.samples[i];
    const bool right = rgba[0] == uint8_t(word >> 16) && rgba[1] == uint8_t(word >> 8) &&
                       rgba[2] == uint8_t(word) && rgba[3] == 0xFF;
    // `wrong` counts each bad pixel, but only the first three are reported one by one.
    if (!right && ++wrong <= 3) ADD_FAILURE() << "pixel " << i;
  }
  EXPECT_EQ(wrong, 0);
}

// --max-pixels sets the loaders' size limit for the run: the 3 x 2 picture loads at 6 and is
// refused at 5, in either output and in any order of the options.
TEST_F(Imgdump, MaxPixelsIsTheLoadersLimit) {
  const testsupport::CommandResult at = run({"--max-pixels", "6", file_});
  EXPECT_EQ(at.exitCode, 0) << at.err;
  EXPECT_EQ(at.out, run({file_}).out);
  const testsupport::CommandResult block = run({"--max-pixels", "6", "--block", file_});
  EXPECT_EQ(block.exitCode, 0) << block.err;
  EXPECT_EQ(block.out, run({"--block", file_}).out);
  // A limit of 0 is a valid number that refuses the picture, so it ends in exit code 1 and not in
  // a usage error.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--max-pixels", "5", file_},
        {"--block", "--max-pixels", "5", file_},
        {"--max-pixels", "0", file_}}) {
    const testsupport::CommandResult beyond = run(arguments);
    EXPECT_EQ(beyond.exitCode, 1) << arguments[1];
    EXPECT_TRUE(beyond.out.empty());
    EXPECT_NE(beyond.err.find("gives no image"), std::string::npos) << beyond.err;
  }
}

TEST_F(Imgdump, BlockIsTheImageAsInMemory) {
  const testsupport::CommandResult result = run({"--block", file_});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Three pixels take 12 bytes and each row is padded to 16, hence two rows of 16 after the
  // header.
  ASSERT_EQ(result.out.size(), IMAGE_HEADER_SIZE + 2 * 16);
  Image header;
  // Copied out because the captured text need not be aligned for an Image.
  std::memcpy(&header, bytesOf(result.out, 0), sizeof header);
  EXPECT_EQ(header.type, 7u);
  EXPECT_EQ(header.bytesPerPixel, 4);
  EXPECT_EQ(header.width, 3u);
  EXPECT_EQ(header.height, 2u);
  EXPECT_EQ(header.pitch, 16u);
  for (size_t y = 0; y < 2; ++y) {
    // Runs one word past the width: x = 3 is the padding, which must hold MASK_COLOR.
    for (size_t x = 0; x < 4; ++x) {
      uint32_t word;
      std::memcpy(&word, bytesOf(result.out, IMAGE_HEADER_SIZE + y * 16 + x * 4), 4);
      EXPECT_EQ(word, x < 3 ? samples_[y * 3 + x] : MASK_COLOR) << x << "," << y;
    }
  }
}

// imgdump reads what it is given, a pipe too: only the game's own pictures must be plain files.
TEST_F(Imgdump, ReadsAPipe) {
  const std::string jpeg =
      ::testing::TempDir() + "oklopnik_imgdump_" + std::to_string(getpid()) + ".jpg";
  std::vector<uint8_t> rgb(33 * 17 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
  ASSERT_TRUE(testsupport::writeFile(jpeg, jpegtest::encodeRgb(33, 17, rgb)));
  for (const std::string& file : {file_, jpeg}) {
    // The last four characters carry .bmp or .jpg over, so the pipe and the file have the same
    // extension.
    const std::string fifo = ::testing::TempDir() + "oklopnik_imgdump_pipe_" +
                             std::to_string(getpid()) + file.substr(file.size() - 4);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const testsupport::CommandResult fromFile = run({file});
    // The shell receives the source as $0, the pipe as $1 and the tool as $2. cat runs in the
    // background because opening a pipe for writing waits for a reader, and exec makes the tool's
    // exit code the shell's own.
    const testsupport::CommandResult fromPipe = testsupport::runCommand(
        {"sh", "-c", "cat \"$0\" > \"$1\" & exec \"$2\" \"$1\"", file, fifo, IMGDUMP}, {},
        std::chrono::seconds(60));
    std::remove(fifo.c_str());
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out) << file;
  }
  std::remove(jpeg.c_str());
}

TEST_F(Imgdump, NoImageMeansExit1AndOneLineOnStderr) {
  for (const std::string& missing :
       {::testing::TempDir() + "oklopnik_no_such.bmp", ::testing::TempDir() + "x.gif"}) {
    const testsupport::CommandResult result = run({missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty());
    // Must stop here on empty output: find would give npos and size() - 1 would wrap to the same
    // value, so the next check would pass.
    ASSERT_FALSE(result.err.empty());
    // The first newline being the last character means exactly one complete line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST_F(Imgdump, UsageErrorsExit2) {
  // The command line needs exactly one file, and --max-pixels needs a whole unsigned number: a
  // sign, a trailing letter, an empty value and one too large for 64 bits are all refused.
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
    const testsupport::CommandResult result = run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.size() << " arguments";
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("usage"), std::string::npos);
  }
}

}  // namespace
