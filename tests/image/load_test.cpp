// loadImage: the decoder is chosen by the name's last three characters alone. loadSprite: the
// same, from a plain file only, whatever else stands in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "image/load.h"
#include "platform/graphics.h"
#include "support/bmp_writer.h"
#include "support/files.h"
#include "support/jpeg_writer.h"
#include "support/png_writer.h"

namespace {

// A 2 x 1 truecolour PNG: just enough to tell that the PNG decoder was the one called.
testsupport::Bytes tinyPng() {
  return pngtest::png({2, 1, 8, 2}, pngtest::unfiltered({{255, 0, 0, 0, 0, 255}}));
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
      EXPECT_TRUE(testsupport::writeFile(path, jpegtest::encodeRgb(2, 1, {255, 0, 0, 0, 0, 255})));
    } else {
      bmptest::BmpPicture picture;
      picture.width = 2;
      picture.samples = {0xFF0000, 0x0000FF};
      EXPECT_TRUE(testsupport::writeFile(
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

struct SpritePlace {
  const char* name;
  void (*make)(const std::string& path);
  bool loads;
  bool said;  // one line on stderr that names the file
};

void PrintTo(const SpritePlace& c, std::ostream* out) {
  *out << c.name;
}

class SpritePlaces : public ::testing::TestWithParam<SpritePlace> {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }
  testsupport::TempDir folder_{"sprites"};
};

void writeTinyBmp(const std::string& path) {
  bmptest::BmpPicture picture;
  picture.width = 2;
  picture.samples = {0xFF0000, 0x0000FF};
  testsupport::writeFile(path, bmptest::writeBmp(picture));
}

// Nothing in a sprite's place holds the program up: a pipe or a device is refused unread, in
// every format, and said in one line; a missing file is no problem.
TEST_P(SpritePlaces, PlainFilesOnly) {
  const SpritePlace& c = GetParam();
  for (const char* format : {".bmp", ".png", ".jpg"}) {
    const std::string path = folder_.file(std::string("tank") + format);
    if (c.make != nullptr) c.make(path);
    testing::internal::CaptureStderr();
    Image* image = loadSprite(path.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image != nullptr, c.loads && std::string(format) == ".bmp") << format;
    destroyImage(image);
    // libjpeg says what it thinks of a BMP in a JPEG's place; the loader adds nothing to that.
    if (c.said) {
      EXPECT_EQ(said, "oklopnik: " + path + ": is not a plain file\n") << format;
    } else {
      EXPECT_EQ(said.find("oklopnik"), std::string::npos) << format << ": " << said;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SpritePlaces,
    ::testing::Values(
        SpritePlace{"PlainFile", writeTinyBmp, true, false},
        SpritePlace{"Missing", nullptr, false, false},
        SpritePlace{"Pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, false, true},
        SpritePlace{"Folder", [](const std::string& p) { std::filesystem::create_directory(p); },
                    false, true},
        SpritePlace{"Device",
                    [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
                    false, true},
        SpritePlace{"LinkToAPlainFile",
                    [](const std::string& p) {
                      writeTinyBmp(p + ".real");
                      std::filesystem::create_symlink(p + ".real", p);
                    },
                    true, false}),
    [](const ::testing::TestParamInfo<SpritePlace>& param) {
      return std::string(param.param.name);
    });

}  // namespace
