// The sprite files in assets/ against their text sources, and the icons made from them, through the
// assetgen tool itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image/png/png.h"
#include "platform/graphics.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

const fs::path ASSETS_DIR = fs::path(OKLOPNIK_SOURCE_DIR) / "assets";

using testsupport::readFileBytes;

uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t offset, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; --k) value = value << 8 | bytes[offset + static_cast<size_t>(k)];
  return value;
}

// A folder of its own for each test, with the tool's source and output folders in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) : folder_("assetgen-" + name) {
    fs::create_directories(source());
    fs::create_directories(output());
  }
  fs::path source() const { return folder_.path / "src"; }
  fs::path output() const { return folder_.path / "out"; }

 private:
  testsupport::TempDir folder_;
};

// Runs the tool with these arguments; its exit status and what it wrote come back.
testsupport::CommandResult runAssetgen(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {ASSETGEN_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testsupport::runCommand(command, {}, std::chrono::seconds(60));
}

const std::vector<std::string> GAME_FILES = {"tank.bmp",  "tank2.bmp", "tank3.bmp", "tank4.bmp",
                                             "ptica.bmp", "blok.bmp",  "metak.bmp", "blok2.bmp"};

TEST(Assets, CommittedFilesAreExactlyWhatTheirSourcesGive) {
  ScratchDir scratch("committed");
  const testsupport::CommandResult run =
      runAssetgen({(ASSETS_DIR / "src").string(), scratch.output().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(scratch.output())) {
    made.insert(entry.path().filename().string());
  }
  std::set<std::string> committed;
  for (const auto& entry : fs::directory_iterator(ASSETS_DIR)) {
    if (entry.path().extension() == ".bmp") committed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(made, committed) << "a sprite file without a source, or a source never built";
  EXPECT_EQ(made, std::set<std::string>(GAME_FILES.begin(), GAME_FILES.end()));

  for (const std::string& name : made) {
    EXPECT_EQ(readFileBytes(scratch.output() / name), readFileBytes(ASSETS_DIR / name))
        << name << " differs from its source; rebuild it with the `assets` target";
  }
}

struct SpriteFormat {
  const char* name;
  uint32_t width;
  uint32_t height;
};

class AssetFormat : public testing::TestWithParam<SpriteFormat> {};

// The game's geometry is fixed: 32 x 32 tanks, bird and tiles and a 5 x 5 shot, all plain
// bottom-up 24-bit files.
TEST_P(AssetFormat, IsAPlainBottomUp24BitFileOfTheExpectedSize) {
  const SpriteFormat& format = GetParam();
  const std::vector<uint8_t> bytes = readFileBytes(ASSETS_DIR / format.name);
  ASSERT_GE(bytes.size(), 54u);
  const uint32_t rowBytes = (format.width * 3 + 3) & ~3u;
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(littleEndian(bytes, 2, 4), bytes.size());
  EXPECT_EQ(littleEndian(bytes, 10, 4), 54u);
  EXPECT_EQ(littleEndian(bytes, 14, 4), 40u);
  EXPECT_EQ(littleEndian(bytes, 18, 4), format.width);
  EXPECT_EQ(littleEndian(bytes, 22, 4), format.height);
  EXPECT_EQ(littleEndian(bytes, 26, 2), 1u);
  EXPECT_EQ(littleEndian(bytes, 28, 2), 24u);
  EXPECT_EQ(littleEndian(bytes, 30, 4), 0u);
  EXPECT_EQ(bytes.size(), 54 + size_t{rowBytes} * format.height);
}

INSTANTIATE_TEST_SUITE_P(
    GameFiles, AssetFormat,
    testing::Values(SpriteFormat{"tank.bmp", 32, 32}, SpriteFormat{"tank2.bmp", 32, 32},
                    SpriteFormat{"tank3.bmp", 32, 32}, SpriteFormat{"tank4.bmp", 32, 32},
                    SpriteFormat{"ptica.bmp", 32, 32}, SpriteFormat{"blok.bmp", 32, 32},
                    SpriteFormat{"blok2.bmp", 32, 32}, SpriteFormat{"metak.bmp", 5, 5}),
    [](const testing::TestParamInfo<SpriteFormat>& param) {
      std::string name = param.param.name;
      name.erase(name.find('.'));
      return name;
    });

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Assetgen, BuildsEveryOutputOfASourceWithItsOwnPalette) {
  ScratchDir scratch("palettes");
  writeText(scratch.source() / "pair.txt",
            "# two outputs of one picture\n"
            "size 3 2\n"
            "output first.bmp\n"
            "a 102030 one\n"
            "b 405060 two\n"
            "output second.bmp\n"
            "a 0a0b0c\n"
            "b ffffff\n"
            "pixels\n"
            "abb\n"
            "baa\n");
  const testsupport::CommandResult run =
      runAssetgen({scratch.source().string(), scratch.output().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint8_t> first = readFileBytes(scratch.output() / "first.bmp");
  ASSERT_EQ(first.size(), 54u + 2 * 12);
  // Bottom row first, blue-green-red, padded to 12 bytes.
  const std::vector<uint8_t> expectedPixels = {0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0x30, 0x20,
                                               0x10, 0,    0,    0,    0x30, 0x20, 0x10, 0x60,
                                               0x50, 0x40, 0x60, 0x50, 0x40, 0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 54, first.end()), expectedPixels);
  const std::vector<uint8_t> second = readFileBytes(scratch.output() / "second.bmp");
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 54, second.begin() + 57),
            (std::vector<uint8_t>{0xff, 0xff, 0xff}));
}

struct BrokenSource {
  const char* what;
  const char* text;
  const char* blame;  // what the one line on stderr must contain
};

class AssetgenRejects : public testing::TestWithParam<BrokenSource> {};

TEST_P(AssetgenRejects, ABrokenSourceAndWritesNothing) {
  const BrokenSource& broken = GetParam();
  ScratchDir scratch(broken.what);
  // A good source beside the broken one: nothing may be written while any source is wrong.
  writeText(scratch.source() / "a_good.txt", "size 1 1\noutput good.bmp\nx 000000\npixels\nx\n");
  writeText(scratch.source() / "broken.txt", broken.text);
  const testsupport::CommandResult run =
      runAssetgen({scratch.source().string(), scratch.output().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(broken.blame), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(scratch.output()));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AssetgenRejects,
    testing::Values(
        BrokenSource{"ShortRow", "size 2 2\noutput x.bmp\na 000000\npixels\naa\na\n",
                     "broken.txt:6:"},
        BrokenSource{"MissingRow", "size 2 2\noutput x.bmp\na 000000\npixels\naa\n", "only 1 of 2"},
        BrokenSource{"CharacterOutsideThePalette",
                     "size 2 1\noutput x.bmp\na 000000\noutput y.bmp\na 111111\nb 222222\n"
                     "pixels\nab\n",
                     "'b' is not in the palette of x.bmp"},
        BrokenSource{"RepeatedPaletteEntry",
                     "size 1 1\noutput x.bmp\na 000000\na 111111\npixels\na\n", "broken.txt:4:"},
        BrokenSource{"BadColour", "size 1 1\noutput x.bmp\na 00000g\npixels\na\n", "broken.txt:3:"},
        BrokenSource{"OutputOutsideTheDirectory",
                     "size 1 1\noutput ../x.bmp\na 000000\npixels\na\n", "broken.txt:2:"},
        BrokenSource{"OutputMadeTwice", "size 1 1\noutput good.bmp\na 000000\npixels\na\n",
                     "good.bmp is made by another source"},
        BrokenSource{"NoSize", "output x.bmp\na 000000\npixels\na\n", "pixels before size"}),
    [](const testing::TestParamInfo<BrokenSource>& param) { return param.param.what; });

// A picture decoded by the game's own PNG decoder, as 0xAARRGGBB words row by row; empty when the
// file does not decode.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

Decoded decodePngFile(const fs::path& path) {
  const std::vector<uint8_t> bytes = readFileBytes(path);
  Decoded decoded;
  Image* image = decodePng(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (image == nullptr) return decoded;
  decoded.width = image->width;
  decoded.height = image->height;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t* row = imageRow(image, y);
    decoded.pixels.insert(decoded.pixels.end(), row, row + image->width);
  }
  destroyImage(image);
  return decoded;
}

// Pixel (x, y) of a bottom-up 24-bit BMP file, as 0xRRGGBB.
uint32_t bmpPixel(const std::vector<uint8_t>& bmp, uint32_t x, uint32_t y) {
  const uint32_t width = littleEndian(bmp, 18, 4);
  const uint32_t height = littleEndian(bmp, 22, 4);
  const size_t rowBytes = (size_t{width} * 3 + 3) & ~size_t{3};
  const size_t at = 54 + (height - 1 - y) * rowBytes + size_t{x} * 3;
  return uint32_t{bmp[at + 2]} << 16 | uint32_t{bmp[at + 1]} << 8 | bmp[at];
}

class AssetgenIcon : public testing::TestWithParam<int> {};

// Each icon pixel is the art pixel under it (the committed tank.bmp holds the same art in the same
// palette), opaque, except the colour key, which turns fully transparent.
TEST_P(AssetgenIcon, IsTheGreenTankScaledToTheNearestPixel) {
  const int size = GetParam();
  ScratchDir scratch("icon" + std::to_string(size));
  const fs::path icon = scratch.output() / "icon.png";
  const testsupport::CommandResult run =
      runAssetgen({"--icon", (ASSETS_DIR / "src" / "tank.txt").string(), "tank.bmp",
                   std::to_string(size), icon.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Decoded decoded = decodePngFile(icon);
  ASSERT_EQ(decoded.width, static_cast<uint32_t>(size)) << "the icon does not decode";
  ASSERT_EQ(decoded.height, static_cast<uint32_t>(size));

  const std::vector<uint8_t> art = readFileBytes(ASSETS_DIR / "tank.bmp");
  const uint32_t side = littleEndian(art, 18, 4);
  int clear = 0;
  int wrong = 0;
  for (uint32_t y = 0; y < decoded.height; ++y) {
    for (uint32_t x = 0; x < decoded.width; ++x) {
      const uint32_t want = bmpPixel(art, x * side / decoded.width, y * side / decoded.height);
      const uint32_t got = decoded.pixels[size_t{y} * decoded.width + x];
      const bool ok = want == MASK_RGB ? got >> 24 == 0 : got == (0xFF000000u | want);
      clear += want == MASK_RGB;
      if (!ok && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                      << ", the art has " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(clear, 0) << "the tank's surroundings should be transparent";
}

INSTANTIATE_TEST_SUITE_P(HicolorSizes, AssetgenIcon, testing::Values(32, 48, 64, 128, 256));

struct BrokenIcon {
  const char* what;
  const char* source;  // the picture's text; written as pic.txt
  const char* output;
  const char* size;
  int status;
  const char* blame;
};

class AssetgenRejectsIcon : public testing::TestWithParam<BrokenIcon> {};

TEST_P(AssetgenRejectsIcon, AndWritesNoFile) {
  const BrokenIcon& broken = GetParam();
  ScratchDir scratch(std::string("icon-") + broken.what);
  writeText(scratch.source() / "pic.txt", broken.source);
  const fs::path icon = scratch.output() / "icon.png";
  const testsupport::CommandResult run =
      runAssetgen({"--icon", (scratch.source() / "pic.txt").string(), broken.output, broken.size,
                   icon.string()});
  EXPECT_EQ(run.exitCode, broken.status);
  EXPECT_NE(run.err.find(broken.blame), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(icon));
}

constexpr const char* SQUARE = "size 2 2\noutput a.bmp\nx 102030\npixels\nxx\nxx\n";

INSTANTIATE_TEST_SUITE_P(
    Arguments, AssetgenRejectsIcon,
    testing::Values(BrokenIcon{"UnknownOutput", SQUARE, "b.bmp", "32", 1, "has no output b.bmp"},
                    BrokenIcon{"NotSquare", "size 2 1\noutput a.bmp\nx 102030\npixels\nxx\n",
                               "a.bmp", "32", 1, "square"},
                    BrokenIcon{"SmallerThanTheArt", SQUARE, "a.bmp", "1", 1, "would lose pixels"},
                    BrokenIcon{"BrokenSource", "size 2 2\noutput a.bmp\nx 102030\npixels\nxx\n",
                               "a.bmp", "32", 1, "pic.txt:"},
                    BrokenIcon{"SizeNotANumber", SQUARE, "a.bmp", "32px", 2, "icon size"},
                    BrokenIcon{"SizeZero", SQUARE, "a.bmp", "0", 2, "icon size"},
                    BrokenIcon{"SizeTooLarge", SQUARE, "a.bmp", "4096", 2, "icon size"}),
    [](const testing::TestParamInfo<BrokenIcon>& param) { return param.param.what; });

TEST(Assetgen, WrongArgumentsAreAUsageError) {
  ScratchDir scratch("usage");
  EXPECT_EQ(runAssetgen({}).exitCode, 2);
  EXPECT_EQ(runAssetgen({scratch.source().string()}).exitCode, 2);
  EXPECT_EQ(runAssetgen({(scratch.source() / "none").string(), scratch.output().string()}).exitCode,
            2);
}

}  // namespace
