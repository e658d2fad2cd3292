// loadJpeg against libjpeg's own decode of the same files, and the bad files that must give null
// without ending the process or leaking anything. The fixtures and the script that makes them are
// in tests/fixtures/jpeg.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "image/jpeg.h"
#include "platform/graphics.h"
#include "support/files.h"
#include "support/jpeg_writer.h"

namespace {

std::string fixture(const std::string& name) {
  return std::string(OKLOPNIK_FIXTURES_DIR) + "/jpeg/" + name;
}

// Open file descriptors of this process, or -1 where the system doesn't list them.
long openDescriptorCount() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/proc/self/fd", error);
  if (error) return -1;
  long count = 0;
  for (const auto& entry : entries) {
    (void)entry;
    ++count;
  }
  return count;
}

// --- The oracle: libjpeg with its default output, as a program using it directly would get it ----

struct OracleErrors {
  jpeg_error_mgr standard;
  std::jmp_buf escape;
};

[[noreturn]] void oracleFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<OracleErrors*>(info->err)->escape, 1);
}

struct Decoded {
  J_COLOR_SPACE fileColourSpace = JCS_UNKNOWN;  // as coded in the file
  bool progressive = false;
  unsigned storedWidth = 0, storedHeight = 0;
  J_COLOR_SPACE outputColourSpace = JCS_UNKNOWN;  // libjpeg's default output for it
  unsigned width = 0, height = 0;
  int components = 0;
  std::vector<uint8_t> samples;  // rows one after another, `components` samples a pixel
};

struct Oracle {
  jpeg_decompress_struct info;
  OracleErrors errors;
  std::FILE* file;
};

// The state sits in the caller's frame and the vector is only resized between libjpeg calls, so a
// jump back skips no destructor.
bool oracleDecode(Oracle* oracle, Decoded* out) {
  jpeg_decompress_struct* info = &oracle->info;
  info->err = jpeg_std_error(&oracle->errors.standard);
  oracle->errors.standard.error_exit = oracleFailed;
  if (setjmp(oracle->errors.escape) != 0) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_stdio_src(info, oracle->file);
  jpeg_read_header(info, TRUE);
  out->fileColourSpace = info->jpeg_color_space;
  out->progressive = info->progressive_mode != 0;
  out->storedWidth = info->image_width;
  out->storedHeight = info->image_height;
  jpeg_start_decompress(info);
  out->outputColourSpace = info->out_color_space;
  out->width = info->output_width;
  out->height = info->output_height;
  out->components = info->output_components;
  const size_t rowBytes = size_t{out->width} * size_t(out->components);
  out->samples.resize(rowBytes * out->height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->samples.data() + rowBytes * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

bool decodeWithLibjpeg(const std::string& path, Decoded* out) {
  Oracle oracle{};
  oracle.file = std::fopen(path.c_str(), "rb");
  if (oracle.file == nullptr) return false;
  const bool ok = oracleDecode(&oracle, out);
  std::fclose(oracle.file);
  return ok;
}

uint32_t word(unsigned red, unsigned green, unsigned blue) {
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

// The word the loader should make of pixel i of the oracle's output. CMYK comes back from libjpeg
// as stored, inverted the Adobe way; the loader's rule is round(ink sample * black / 255).
uint32_t expectedWord(const Decoded& decoded, size_t i) {
  const uint8_t* s = decoded.samples.data() + i * size_t(decoded.components);
  switch (decoded.outputColourSpace) {
    case JCS_GRAYSCALE:
      return word(s[0], s[0], s[0]);
    case JCS_CMYK: {
      auto light = [&](unsigned ink) { return unsigned(ink * s[3] / 255.0 + 0.5); };
      return word(light(s[0]), light(s[1]), light(s[2]));
    }
    default:
      return word(s[0], s[1], s[2]);
  }
}

// The header, every pixel and every padding word of image against the oracle's decode.
void expectSameAsOracle(const Image* image, const Decoded& decoded) {
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type, IMAGE_TAG);
  EXPECT_EQ(image->bytesPerPixel, 4);
  ASSERT_EQ(image->width, decoded.width);
  ASSERT_EQ(image->height, decoded.height);
  ASSERT_EQ(image->pitch, (decoded.width * 4 + 15) / 16 * 16);
  for (uint8_t b : image->reserved) EXPECT_EQ(b, 0);
  int wrong = 0;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t* row = imageRow(image, y);
    for (uint32_t x = 0; x < image->pitch / 4; ++x) {
      const uint32_t want =
          x < image->width ? expectedWord(decoded, size_t{y} * decoded.width + x) : MASK_COLOR;
      if (row[x] != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << row[x]
                      << ", expected 0x" << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "words differing from libjpeg's decode";
}

class JpegLoading : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(openScreen(640, 480, 32, 1, 0, 0), 0); }
};

// --- Files that decode ------------------------------------------------------------------------

struct GoodFile {
  const char* name;
  J_COLOR_SPACE coded;  // what the fixture is meant to exercise, checked so the script can't drift
  bool progressive;
};

const GoodFile goodFiles[] = {
    {"rgb_2x1.jpg", JCS_RGB, false},
    {"baseline_444_1x1.jpg", JCS_YCbCr, false},
    {"baseline_420_1x1.jpg", JCS_YCbCr, false},
    {"progressive_420_1x1.jpg", JCS_YCbCr, true},
    {"grey_1x1.jpg", JCS_GRAYSCALE, false},
    {"baseline_444_17x9.jpg", JCS_YCbCr, false},
    {"baseline_422_17x9.jpg", JCS_YCbCr, false},
    {"baseline_420_17x9.jpg", JCS_YCbCr, false},
    {"baseline_440_17x9.jpg", JCS_YCbCr, false},
    {"baseline_411_17x9.jpg", JCS_YCbCr, false},
    {"progressive_444_17x9.jpg", JCS_YCbCr, true},
    {"progressive_420_17x9.jpg", JCS_YCbCr, true},
    {"grey_17x9.jpg", JCS_GRAYSCALE, false},
    {"grey_progressive_17x9.jpg", JCS_GRAYSCALE, true},
    {"restart_rows_420_64x48.jpg", JCS_YCbCr, false},
    {"restart_blocks_444_33x17.jpg", JCS_YCbCr, false},
    {"arithmetic_420_33x17.jpg", JCS_YCbCr, false},
    {"optimized_422_64x48.jpg", JCS_YCbCr, false},
    {"ycck_17x9.jpg", JCS_YCCK, false},
    {"ycck_progressive_17x9.jpg", JCS_YCCK, true},
    {"cmyk_17x9.jpg", JCS_CMYK, false},
};

void PrintTo(const GoodFile& file, std::ostream* out) {
  *out << file.name;
}

class JpegGoodFile : public JpegLoading, public testing::WithParamInterface<GoodFile> {};

TEST_P(JpegGoodFile, MatchesLibjpegPixelForPixel) {
  const std::string path = fixture(GetParam().name);
  Decoded decoded;
  ASSERT_TRUE(decodeWithLibjpeg(path, &decoded)) << path;
  ASSERT_EQ(decoded.fileColourSpace, GetParam().coded);
  ASSERT_EQ(decoded.progressive, GetParam().progressive);
  // With default parameters the output is the stored size.
  ASSERT_EQ(decoded.width, decoded.storedWidth);
  ASSERT_EQ(decoded.height, decoded.storedHeight);

  Image* image = loadJpeg(path.c_str());
  expectSameAsOracle(image, decoded);
  destroyImage(image);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegGoodFile, testing::ValuesIn(goodFiles),
                         [](const testing::TestParamInfo<GoodFile>& test) {
                           std::string name = test.param.name;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(JpegLoading, RedThenBlueGivesExactWordsAndMaskedPadding) {
  Image* image = loadJpeg(fixture("rgb_2x1.jpg").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->pitch, 16u);
  const uint32_t* row = imageRow(image, 0);
  EXPECT_EQ(row[0], 0xFFFF0000u);
  EXPECT_EQ(row[1], 0xFF0000FFu);
  EXPECT_EQ(row[2], MASK_COLOR);
  EXPECT_EQ(row[3], MASK_COLOR);
  destroyImage(image);
}

// Reads the plain-text PPM that the fixtures were coded from.
std::vector<uint32_t> readSourcePicture(const std::string& path, unsigned* width,
                                        unsigned* height) {
  std::ifstream in(path);
  std::string magic;
  unsigned maxValue = 0;
  in >> magic >> *width >> *height >> maxValue;
  std::vector<uint32_t> words;
  unsigned r, g, b;
  while (in >> r >> g >> b) words.push_back(word(r, g, b));
  return words;
}

// The oracle test shares the loader's CMYK rule, so it can't tell a wrong rule from a right one.
// The picture itself can: ImageMagick made the CMYK files from this source, and a wrong inversion
// is off by far more than the coding loss.
TEST_F(JpegLoading, CmykFilesLookLikeTheirSource) {
  unsigned width = 0, height = 0;
  const std::vector<uint32_t> source =
      readSourcePicture(fixture("source_17x9.ppm"), &width, &height);
  ASSERT_EQ(source.size(), size_t{width} * height);
  for (const char* name : {"ycck_17x9.jpg", "ycck_progressive_17x9.jpg"}) {
    SCOPED_TRACE(name);
    Image* image = loadJpeg(fixture(name).c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    double totalError = 0;
    int worst = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t got = imageRow(image, y)[x];
        const uint32_t want = source[size_t{y} * width + x];
        for (int shift : {0, 8, 16}) {
          const int error = std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF));
          totalError += error;
          worst = std::max(worst, error);
        }
      }
    }
    EXPECT_LE(totalError / (3.0 * width * height), 4.0);
    EXPECT_LE(worst, 40);
    destroyImage(image);
  }
}

// A file cut short after its header is a warning, not an error: libjpeg prints it, fills in the
// missing rows and the picture comes back exactly as libjpeg gives it.
TEST_F(JpegLoading, FileCutInsideTheScanStillGivesLibjpegsPicture) {
  const std::string path = fixture("cut_in_scan_420_64x48.jpg");
  Decoded decoded;
  ASSERT_TRUE(decodeWithLibjpeg(path, &decoded));
  testing::internal::CaptureStderr();
  Image* image = loadJpeg(path.c_str());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Premature end of JPEG file"), std::string::npos) << messages;
  EXPECT_EQ(decoded.width, 64u);
  EXPECT_EQ(decoded.height, 48u);
  expectSameAsOracle(image, decoded);
  destroyImage(image);
}

// --- Files that give null ------------------------------------------------------------------------

struct BadFile {
  const char* name;
  const char* message;  // what libjpeg prints on the way out; empty for nothing at all
};

const BadFile badFiles[] = {
    {"missing.jpg", ""},
    {"empty.jpg", "Empty input file"},
    {"png_named.jpg", "Not a JPEG file: starts with 0x89 0x50"},
    {"bmp_named.jpg", "Not a JPEG file: starts with 0x42 0x4d"},
    {"cut_after_app0.jpg", "JPEG datastream contains no image"},
    {"cut_in_frame_header.jpg", "Bogus marker length"},
    {"garbage_after_start.jpg", "Bogus marker length"},
    // Fails after the image has been made: the loader must release it too.
    {"bad_table_after_scan.jpg", "Bogus DQT index 4"},
};

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.name;
}

class JpegBadFile : public JpegLoading, public testing::WithParamInterface<BadFile> {};

// In this process, not a child: a bad file must come back as null and the program go on. The
// sanitizers' leak check covers libjpeg's memory and the image; the descriptor count covers the
// file.
TEST_P(JpegBadFile, GivesNullAndReleasesEverything) {
  const long descriptorsBefore = openDescriptorCount();
  testing::internal::CaptureStderr();
  Image* image = loadJpeg(fixture(GetParam().name).c_str());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(image, nullptr);
  destroyImage(image);
  if (*GetParam().message == '\0') {
    EXPECT_EQ(messages, "");
  } else {
    EXPECT_NE(messages.find(GetParam().message), std::string::npos) << messages;
  }
  EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegBadFile, testing::ValuesIn(badFiles),
                         [](const testing::TestParamInfo<BadFile>& test) {
                           std::string name = test.param.name;
                           return name.substr(0, name.find('.'));
                         });

// --- Files written by the tests --------------------------------------------------------------

class JpegWrittenFiles : public JpegLoading {
 protected:
  void TearDown() override {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  // A path of this process's own in the temporary folder, removed after the test.
  std::string newPath() {
    const std::string path = ::testing::TempDir() + "oklopnik_jpeg_" + std::to_string(getpid()) +
                             "_" + std::to_string(paths_.size()) + ".jpg";
    std::remove(path.c_str());
    paths_.push_back(path);
    return path;
  }
  std::string fileWith(const jpegtest::Bytes& bytes) {
    const std::string path = newPath();
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
  }

 private:
  std::vector<std::string> paths_;
};

// Noise, which codes to about a byte a pixel, so that the scan spans many of the loader's reads.
jpegtest::Bytes noisyPicture(uint32_t width, uint32_t height) {
  jpegtest::Bytes rgb(size_t{width} * height * 3);
  uint32_t state = 12345;
  for (uint8_t& sample : rgb) {
    state = state * 1103515245u + 12345u;
    sample = uint8_t(state >> 24);
  }
  return jpegtest::encodeRgb(width, height, rgb);
}

// The file with comment segments of uneven lengths, `count` of them, right after its SOI marker:
// libjpeg skips them unread, some 64 KiB at a time.
jpegtest::Bytes withCommentsInFront(const jpegtest::Bytes& file, int count) {
  jpegtest::Bytes out(file.begin(), file.begin() + 2);
  for (int i = 0; i < count; ++i) {
    const size_t length = 65535 - size_t(i) * 997;  // the length field counts itself
    out.insert(out.end(), {0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length & 0xFF)});
    out.insert(out.end(), length - 2, uint8_t('a' + i));
  }
  out.insert(out.end(), file.begin() + 2, file.end());
  return out;
}

// The file is read once, front to back, in reads of its own size: a file several times that size,
// with segments to skip and a scan that run over the ends of its reads, gives libjpeg's picture,
// and so does the same file from a pipe. (A pipe can't seek, and opened a second time it would
// wait for a writer that has gone; the alarm turns that into a failure.)
TEST_F(JpegWrittenFiles, ReadsALongFileFromADiskOrAPipe) {
  const jpegtest::Bytes file = withCommentsInFront(noisyPicture(1024, 768), 12);
  ASSERT_GT(file.size(), size_t{1} << 20);
  const std::string path = fileWith(file);
  Decoded decoded;
  ASSERT_TRUE(decodeWithLibjpeg(path, &decoded));

  const std::string pipe = newPath();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
  EXPECT_EXIT(
      {
        alarm(30);
        std::thread writer([&] { (void)testsupport::writeFile(pipe, file); });
        Image* image = loadJpeg(pipe.c_str());
        writer.join();
        expectSameAsOracle(image, decoded);
        destroyImage(image);
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");

  testing::internal::CaptureStderr();
  Image* image = loadJpeg(path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  expectSameAsOracle(image, decoded);
  destroyImage(image);
}

// A marker whose length runs past the end of the file is where the file ends, however far it claims
// to run: in front of the frame there is no picture, behind the scan the picture is whole. Either
// way the loader gives what libjpeg's own file reading gives, and libjpeg's one warning.
TEST_F(JpegWrittenFiles, AMarkerRunningPastTheEndEndsTheFile) {
  const jpegtest::Bytes picture = jpegtest::encodeRgb(2, 1, {255, 0, 0, 0, 0, 255});
  const jpegtest::Bytes marker = {0xFF, 0xE3, 0xF0, 0x00, 'x', 'y', 'z'};  // claims 61440 bytes
  jpegtest::Bytes inFront = picture;
  inFront.insert(inFront.begin() + 2, marker.begin(), marker.end());  // right behind the SOI
  jpegtest::Bytes behind(picture.begin(), picture.end() - 2);         // without its EOI
  behind.insert(behind.end(), marker.begin(), marker.end());
  struct Case {
    const char* name;
    const jpegtest::Bytes& file;
    bool decodes;
    const char* messages;
  };
  for (const Case& c : {Case{"in front of the frame", inFront, false,
                             "Premature end of JPEG file\nJPEG datastream contains no image\n"},
                        Case{"behind the scan", behind, true, "Premature end of JPEG file\n"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = fileWith(c.file);
    Decoded decoded;
    testing::internal::CaptureStderr();
    ASSERT_EQ(decodeWithLibjpeg(path, &decoded), c.decodes);
    (void)testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    Image* image = loadJpeg(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    if (c.decodes) {
      expectSameAsOracle(image, decoded);
    } else {
      EXPECT_EQ(image, nullptr);
    }
    destroyImage(image);
  }
}

// --- The scan limit ----------------------------------------------------------------------------

class JpegScans : public JpegWrittenFiles {};

size_t scanCount(const jpegtest::Bytes& file) {
  size_t scans = 0;
  for (const jpegtest::Segment& s : jpegtest::segmentsOf(file)) scans += s.code == 0xDA ? 1 : 0;
  return scans;
}

// libjpeg reads any number of scans; the loader takes 100 (encoders write about ten), the 101st is
// refused as it is reached, through libjpeg's error path: its message, null, everything released.
TEST_F(JpegScans, AHundredDecodeOneMoreIsRefused) {
  for (int scans : {100, 101}) {
    SCOPED_TRACE(scans);
    const jpegtest::Bytes file = jpegtest::encodeGrey(24, 17, jpegtest::scansOf(scans));
    ASSERT_EQ(scanCount(file), size_t(scans));
    const std::string path = fileWith(file);
    Decoded decoded;
    ASSERT_TRUE(decodeWithLibjpeg(path, &decoded));
    const long descriptorsBefore = openDescriptorCount();
    testing::internal::CaptureStderr();
    Image* image = loadJpeg(path.c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    if (scans == 100) {
      EXPECT_EQ(messages, "");
      expectSameAsOracle(image, decoded);
    } else {
      EXPECT_EQ(image, nullptr);
      EXPECT_NE(messages.find("JPEG file has more than 100 scans"), std::string::npos) << messages;
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    destroyImage(image);
  }
}

// The hostile file: an 8000 x 8000 grey frame and 5000 scans without data, each of which would
// make libjpeg pass over all 64 million coefficients.
TEST_F(JpegScans, ThousandsOfEmptyScansAreRefused) {
  const jpegtest::Bytes file = jpegtest::emptyScans(
      jpegtest::withFrameSize(jpegtest::encodeGrey(16, 16, jpegtest::scansOf(64)), 8000, 8000),
      5000);
  ASSERT_EQ(scanCount(file), 5000u);
  testing::internal::CaptureStderr();
  Image* image = loadJpeg(fileWith(file).c_str());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(image, nullptr);
  EXPECT_NE(messages.find("JPEG file has more than 100 scans"), std::string::npos) << messages;
  destroyImage(image);
}

// Without a screen createImage gives null after libjpeg has started: the loader must still release
// libjpeg and close the file. A fresh child process, since the screen can't be closed again.
TEST(JpegWithoutScreen, GivesNullAndReleasesEverything) {
  // "threadsafe" runs the child from the start, so a screen opened by an earlier test is not open.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = fixture("baseline_420_17x9.jpg");
  EXPECT_EXIT(
      {
        const long descriptorsBefore = openDescriptorCount();
        Image* image = loadJpeg(path.c_str());
        std::exit(image == nullptr && openDescriptorCount() == descriptorsBefore ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
