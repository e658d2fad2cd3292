// loadImage: the decoder is chosen by the name's last three characters alone.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "image/load.h"
#include "platform/graphics.h"

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian(out, uint32_t(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBigEndian(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// A 2 x 1 truecolour PNG: just enough to tell that the PNG decoder was the one called.
std::vector<uint8_t> tinyPng() {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, 2);
  putBigEndian(header, 1);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(png, "IHDR", header);
  const uint8_t scanline[7] = {0, 255, 0, 0, 0, 0, 255};
  uLongf packedSize = compressBound(sizeof scanline);
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, scanline, sizeof scanline);
  packed.resize(packedSize);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

bool writeTinyJpeg(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = 2;
  info.image_height = 1;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  JSAMPLE row[6] = {255, 0, 0, 0, 0, 255};
  JSAMPROW rows[1] = {row};
  jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

enum class Content { Bmp, Png, Jpeg };

struct NameCase {
  const char* name;
  Content content;
  bool loads;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  static const char* const CONTENT[] = {"BMP", "PNG", "JPEG"};
  *out << '"' << c.name << "\" holding " << CONTENT[int(c.content)]
       << (c.loads ? " loads" : " gives null");
}

class LoadImage : public ::testing::TestWithParam<NameCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    directory_ = ::testing::TempDir() + "oklopnik_load_" + std::to_string(getpid());
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    ASSERT_FALSE(error) << error.message();
  }
  static void TearDownTestSuite() {
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
  }
  // Writes `content` under `name` in the test's own folder and loads it from there by the bare
  // name, as the game loads its sprites from the working directory.
  static Image* loadAs(const char* name, Content content) {
    const std::string path = directory_ + "/" + name;
    if (content == Content::Jpeg) {
      EXPECT_TRUE(writeTinyJpeg(path));
    } else {
      bmptest::BmpPicture picture;
      picture.width = 2;
      picture.samples = {0xFF0000, 0x0000FF};
      EXPECT_TRUE(bmptest::writeFile(
          path, content == Content::Png ? tinyPng() : bmptest::writeBmp(picture)));
    }
    char previous[PATH_MAX];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(directory_.c_str()), 0);
    Image* image = loadImage(name);
    EXPECT_EQ(chdir(previous), 0);
    std::remove(path.c_str());
    return image;
  }
  static std::string directory_;
};

std::string LoadImage::directory_;

TEST_P(LoadImage, ChoosesByTheLastThreeCharacters) {
  const NameCase& c = GetParam();
  Image* image = loadAs(c.name, c.content);
  if (!c.loads) {
    EXPECT_EQ(image, nullptr) << c.name;
    destroyImage(image);
    return;
  }
  ASSERT_NE(image, nullptr) << c.name;
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  if (c.content != Content::Jpeg) {  // exact colours; JPEG is lossy
    EXPECT_EQ(imageRow(image, 0)[0], 0xFFFF0000u);
    EXPECT_EQ(imageRow(image, 0)[1], 0xFF0000FFu);
  }
  destroyImage(image);
}

// A file whose content the chosen decoder does not read gives null: that shows which one ran.
INSTANTIATE_TEST_SUITE_P(
    Names, LoadImage,
    ::testing::Values(
        NameCase{"tank.bmp", Content::Bmp, true}, NameCase{"TANK.BMP", Content::Bmp, true},
        NameCase{"tank.bMp", Content::Bmp, true}, NameCase{"tankbmp", Content::Bmp, true},
        NameCase{"bmp", Content::Bmp, true}, NameCase{"x.Png", Content::Png, true},
        NameCase{"x.PNG", Content::Png, true}, NameCase{"x.Png", Content::Bmp, false},
        NameCase{"tank.png", Content::Bmp, false}, NameCase{"a.jpg", Content::Jpeg, true},
        NameCase{"a.JPG", Content::Jpeg, true}, NameCase{"a.jpeg", Content::Jpeg, false},
        NameCase{"a.jpeg", Content::Bmp, false}, NameCase{"mp", Content::Bmp, false},
        NameCase{"p", Content::Bmp, false}, NameCase{"tank.bmp ", Content::Bmp, false},
        NameCase{"tank.bm", Content::Bmp, false}, NameCase{"tank.gif", Content::Bmp, false}));

TEST(LoadImageNames, EmptyNullAndMissing) {
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  EXPECT_EQ(loadImage(nullptr), nullptr);
  EXPECT_EQ(loadImage(""), nullptr);
  const std::string missing = ::testing::TempDir() + "oklopnik_missing_";
  EXPECT_EQ(loadImage((missing + ".bmp").c_str()), nullptr);
  EXPECT_EQ(loadImage((missing + ".png").c_str()), nullptr);
  EXPECT_EQ(loadImage((missing + ".jpg").c_str()), nullptr);
}

}  // namespace
