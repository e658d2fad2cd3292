// The sprite and sound files in assets/ against their text sources, the icons made from the art,
// and sounds made from small sources of known parameters, through the assetgen tool itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/sound_measure.h"
#include "image/png/png.h"
#include "platform/audio/wav.h"
#include "platform/graphics.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Taken from the source tree's path fixed at build time, so the tests find the committed files
// whatever directory they are run from.
const fs::path ASSETS_DIR = fs::path(OKLOPNIK_SOURCE_DIR) / "assets";

using testsupport::readFileBytes;

// Starts at the highest byte and shifts each lower one in beneath it, so the bytes 36 00 00 00
// (hex) give 54. The index is not checked: the caller must know that offset + size lies within
// bytes, and size may be at most 4.
uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t offset, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; --k) value = value << 8 | bytes[offset + static_cast<size_t>(k)];
  return value;
}

// A folder of its own for each test, with the tool's source and output folders in it.
class ScratchDir {
 public:
  // folder_ is constructed before the body runs, so source() and output() already have a path to
  // build on. Both folders exist, and are empty, before the tool is started.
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

// The complete list, pictures and sounds together: a new asset has to be added here as well as to
// the sources. The order is free, since it is compared as a set.
const std::vector<std::string> GAME_FILES = {
    "tank.bmp",        "tank2.bmp",     "tank3.bmp",  "tank4.bmp",     "ptica.bmp",     "blok.bmp",
    "metak.bmp",       "blok2.bmp",     "fire.wav",   "shot_wall.wav", "explosion.wav", "bird.wav",
    "tanks_touch.wav", "tank_wall.wav", "engine.wav", "start.wav"};

// Rebuilds all assets into a scratch folder, compares the names first and then the contents. The
// contents are compared byte for byte, so the tool must give the same output on every run, noise
// included.
TEST(Assets, CommittedFilesAreExactlyWhatTheirSourcesGive) {
  ScratchDir scratch("committed");
  const testsupport::CommandResult run =
      runAssetgen({(ASSETS_DIR / "src").string(), scratch.output().string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(scratch.output())) {
    made.insert(entry.path().filename().string());
  }
  // Only these two extensions count, so the src folder and other files may lie in assets/ without
  // failing the test. The iterator does not descend into subfolders.
  std::set<std::string> committed;
  for (const auto& entry : fs::directory_iterator(ASSETS_DIR)) {
    const fs::path extension = entry.path().extension();
    if (extension == ".bmp" || extension == ".wav") {
      committed.insert(entry.path().filename().string());
    }
  }
  EXPECT_EQ(made, committed) << "a sprite or sound file without a source, or a source never built";
  // The two sets above would still agree if a source and its file were deleted together; the fixed
  // list catches that.
  EXPECT_EQ(made, std::set<std::string>(GAME_FILES.begin(), GAME_FILES.end()));

  for (const std::string& name : made) {
    EXPECT_EQ(readFileBytes(scratch.output() / name), readFileBytes(ASSETS_DIR / name))
        << name << " differs from its source; rebuild it with the `assets` target";
  }
}

// One expected picture. The name is both the file to open under assets/ and, without its
// extension, the label of the test case.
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
  // 14 bytes of file header and 40 of picture header. The test has to stop here on a shorter file,
  // because the header fields below are read without a bounds check.
  ASSERT_GE(bytes.size(), 54u);
  // BMP rows are padded to a multiple of 4 bytes: 32 pixels take 96 bytes and need no padding, 5
  // pixels take 15 and are padded to 16. The files must therefore be 54 + 96 * 32 = 3126 and 54 +
  // 16 * 5 = 134 bytes long.
  const uint32_t rowBytes = (format.width * 3 + 3) & ~3u;
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(littleEndian(bytes, 2, 4), bytes.size());
  // The pixels must follow the headers directly, with no colour table or gap between; bmpPixel
  // relies on this offset too.
  EXPECT_EQ(littleEndian(bytes, 10, 4), 54u);
  EXPECT_EQ(littleEndian(bytes, 14, 4), 40u);
  EXPECT_EQ(littleEndian(bytes, 18, 4), format.width);
  // A top-down BMP stores its height as a negative number, which read as unsigned would be huge,
  // so this check settles the row order as well as the size.
  EXPECT_EQ(littleEndian(bytes, 22, 4), format.height);
  EXPECT_EQ(littleEndian(bytes, 26, 2), 1u);
  EXPECT_EQ(littleEndian(bytes, 28, 2), 24u);
  // Compression 0 means plain uncompressed pixels, which the exact file size below depends on.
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
      // GoogleTest takes only letters, digits and underscores in a case name, so the dot and the
      // extension have to go. What is left must still differ between files.
      name.erase(name.find('.'));
      return name;
    });

void writeText(const fs::path& path, const std::string& text) {
  // Binary mode keeps each line end as the single byte it is in the text. The stream is a
  // temporary, destroyed at the end of the statement, so the file is closed before the tool is
  // started on it.
  std::ofstream(path, std::ios::binary) << text;
}

// One picture with two outputs must give two files with the same shape and different colours. The
// source also has a comment line, and words after a colour in the first palette but not in the
// second, so both forms must be accepted.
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
  // Three pixels are 9 bytes, padded to 12, and there are two rows.
  ASSERT_EQ(first.size(), 54u + 2 * 12);
  // Bottom row first, blue-green-red, padded to 12 bytes.
  const std::vector<uint8_t> expectedPixels = {0x60, 0x50, 0x40, 0x30, 0x20, 0x10, 0x30, 0x20,
                                               0x10, 0,    0,    0,    0x30, 0x20, 0x10, 0x60,
                                               0x50, 0x40, 0x60, 0x50, 0x40, 0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 54, first.end()), expectedPixels);
  const std::vector<uint8_t> second = readFileBytes(scratch.output() / "second.bmp");
  // The size has to match before the three bytes after the header are read.
  ASSERT_EQ(second.size(), first.size());
  // The first stored pixel is the b at the start of the bottom row. It is white only under the
  // second palette; the first would have given 60 50 40.
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 54, second.begin() + 57),
            (std::vector<uint8_t>{0xff, 0xff, 0xff}));
}

// A source with one mistake, used for pictures and sounds alike. what is the label of the test
// case and part of the scratch folder's name, so it must be made of letters and digits.
struct BrokenSource {
  const char* what;
  const char* text;
  const char* blame;  // what the one line on stderr must contain
};

// The tool on the broken source (broken.txt or broken.sfx) with a good picture and a good sound
// beside it: one line blaming the source, and nothing written while any source is wrong.
void expectRefused(const BrokenSource& broken, const std::string& extension) {
  ScratchDir scratch(broken.what);
  // The good sources come before the broken one in name order, so a tool that wrote each output as
  // it went through them in that order would leave files behind and fail the last check. The name
  // good.bmp is also what the OutputMadeTwice case collides with.
  writeText(scratch.source() / "a_good.txt", "size 1 1\noutput good.bmp\nx 000000\npixels\nx\n");
  writeText(scratch.source() / "a_good.sfx", "wave = sine\n");
  writeText(scratch.source() / ("broken" + extension), broken.text);
  const testsupport::CommandResult run =
      runAssetgen({scratch.source().string(), scratch.output().string()});
  // Status 1 stands for a source that is wrong; a wrong command line gives 2, as the usage test
  // shows.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(broken.blame), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(scratch.output()));
}

class AssetgenRejects : public testing::TestWithParam<BrokenSource> {};

TEST_P(AssetgenRejects, ABrokenSourceAndWritesNothing) {
  expectRefused(GetParam(), ".txt");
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
  // The size stays 0 x 0 here, which the caller's size check turns into a failure before it
  // indexes any pixel.
  if (image == nullptr) return decoded;
  decoded.width = image->width;
  decoded.height = image->height;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t* row = imageRow(image, y);
    // Exactly width words are taken from each row, so the result has no padding and pixel (x, y)
    // is at y * width + x. The words are copied, so they outlive the image destroyed below.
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
  // Row 0 on screen is the last one in the file: in a 32 x 32 picture pixel (0, 0) is at 54 + 31 *
  // 96 = 3030. x and y must lie within the picture, as nothing here checks them.
  const size_t at = 54 + (height - 1 - y) * rowBytes + size_t{x} * 3;
  // The file holds blue, green, red in that order, so the third byte goes to the top.
  return uint32_t{bmp[at + 2]} << 16 | uint32_t{bmp[at + 1]} << 8 | bmp[at];
}

class AssetgenIcon : public testing::TestWithParam<int> {};

// Each icon pixel is the art pixel under it (the committed tank.bmp holds the same art in the same
// palette), opaque, except the colour key, which turns fully transparent.
TEST_P(AssetgenIcon, IsTheGreenTankScaledToTheNearestPixel) {
  // The art is read back from the committed BMP, not from the text source, so a stale tank.bmp
  // makes this test fail too, along with the one that compares the committed files.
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
  // The width serves for both directions because the art is square; AssetFormat holds tank.bmp to
  // 32 x 32.
  const uint32_t side = littleEndian(art, 18, 4);
  int clear = 0;
  int wrong = 0;
  for (uint32_t y = 0; y < decoded.height; ++y) {
    for (uint32_t x = 0; x < decoded.width; ++x) {
      // Integer division rounds down. At size 48 with a side of 32, icon columns 0, 1, 2 and 3
      // come from art columns 0, 0, 1 and 2, and the last, 47, from 47 * 32 / 48 = 31, so the
      // index never passes the art's edge.
      const uint32_t want = bmpPixel(art, x * side / decoded.width, y * side / decoded.height);
      const uint32_t got = decoded.pixels[size_t{y} * decoded.width + x];
      // For the colour key only the alpha byte is checked: a fully transparent pixel may carry any
      // colour. Every other pixel must match exactly, with alpha FF.
      const bool ok = want == MASK_RGB ? got >> 24 == 0 : got == (0xFF000000u | want);
      clear += want == MASK_RGB;
      // Every wrong pixel is counted but only the first five are printed, so a wholly wrong 256 x
      // 256 icon does not flood the log with 65536 messages. The count goes up only when ok is
      // false, because && stops before it otherwise.
      if (!ok && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                      << ", the art has " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // If the art had no pixel in the key colour, the loop would pass without having tested
  // transparency at all.
  EXPECT_GT(clear, 0) << "the tank's surroundings should be transparent";
}

// 32 copies the art pixel for pixel and 64, 128 and 256 enlarge it by whole factors. 48 is the one
// size where art pixels come out unequally wide, at a factor of 1.5.
INSTANTIATE_TEST_SUITE_P(HicolorSizes, AssetgenIcon, testing::Values(32, 48, 64, 128, 256));

// One refused call of --icon. output and size are passed on as text, so that a size that is no
// number can be tried. status is 1 when the picture does not suit the request and 2 when the size
// argument itself is unusable.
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

// A correct 2 x 2 picture, so a case that uses it can fail only because of the output name or the
// size asked for.
constexpr const char* SQUARE = "size 2 2\noutput a.bmp\nx 102030\npixels\nxx\nxx\n";

// SmallerThanTheArt asks for size 1 from a 2 x 2 picture: a valid number, but too small for this
// art, hence status 1. In SizeNotANumber the digits of 32px are followed by letters, so reading
// the leading number alone is not enough.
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

// --- Sounds

// The samples of NAME.wav for every NAME.sfx of sources, made by the tool in one run; each file
// must be a canonical 48 kHz mono 16-bit WAV.
std::map<std::string, std::vector<int16_t>> synthesize(
    const std::map<std::string, std::string>& sources) {
  ScratchDir scratch("sounds");
  for (const auto& [name, text] : sources) writeText(scratch.source() / (name + ".sfx"), text);
  const testsupport::CommandResult run =
      runAssetgen({scratch.source().string(), scratch.output().string()});
  // A failed EXPECT lets the function go on, and the ASSERT forms cannot be used here, since they
  // return without a value and this function returns a map.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::vector<int16_t>> made;
  for (const auto& [name, text] : sources) {
    const std::vector<uint8_t> bytes = readFileBytes(scratch.output() / (name + ".wav"));
    const platform::audio::DecodedWav decoded =
        platform::audio::decodeWav(bytes.data(), bytes.size());
    EXPECT_EQ(decoded.error, platform::audio::WavError::none) << name;
    EXPECT_EQ(decoded.sound.channels, 1) << name;
    // The header is built again from the decoded number of frames, one channel and 48000 Hz, and
    // must equal the start of the file byte for byte. That also checks the sample rate, which is
    // not compared by itself.
    const auto header = platform::audio::wavHeader(decoded.sound.frames(), 1, 48000);
    // The order of the tests matters: the header must exist before its size is asked for, and the
    // file must be at least that long before std::equal reads from it.
    EXPECT_TRUE(header && bytes.size() >= header->size() &&
                std::equal(header->begin(), header->end(), bytes.begin()))
        << name << " has not the canonical header";
    made[name] = decoded.sound.samples;
  }
  return made;
}

// Rising zero crossings in [from, to): the periods of a plain tone.
int risingCrossings(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int count = 0;
  // Each sample is compared with the one before it, so the loop cannot start at 0. A crossing at
  // from itself is counted, so neighbouring ranges neither lose nor repeat one. A tone that starts
  // at zero has no negative sample before its first rise, which is one reason why the callers
  // allow an error of 1.
  for (size_t k = std::max<size_t>(from, 1); k < to && k < samples.size(); ++k) {
    count += samples[k - 1] < 0 && samples[k] >= 0;
  }
  return count;
}

// The largest distance from zero in [from, to), cut off at the end of the sound; an empty range
// gives 0. The samples are widened to int before abs, so -32768 causes no overflow.
int peakIn(const std::vector<int16_t>& samples, size_t from, size_t to) {
  int peak = 0;
  for (size_t k = from; k < to && k < samples.size(); ++k)
    peak = std::max(peak, std::abs(samples[k]));
  return peak;
}

// The average jump between neighbouring samples, a measure of roughness: the more high frequencies
// a sound has, the larger it is. It needs at least two samples, as it divides by one less than
// their number.
double meanStep(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (size_t k = 1; k < samples.size(); ++k) sum += std::abs(samples[k] - samples[k - 1]);
  return sum / double(samples.size() - 1);
}

constexpr size_t MS = 48;  // samples in a millisecond

// Each parameter where it can be measured: pitch, slide, arpeggio, envelope, loop and filter; and
// what every sound goes through: no DC, no images.
TEST(AssetgenSounds, FollowTheirParameters) {
  const auto made = synthesize({
      {"square", "wave = square\nfrequency = 1000\nsustain = 10\ndecay = 0\nvolume = 100\n"},
      {"pulse", "wave = square\nduty = 20\nfrequency = 300\nsustain = 50\ndecay = 100\n"},
      {"sine",
       "wave = sine  # a comment after a value\nfrequency = 750\nsustain = 100\ndecay = 0\n"},
      {"slide", "wave = sine\nfrequency = 1000\nslide = 12\nsustain = 1000\ndecay = 0\n"},
      {"arpeggio",
       "wave = sine\nfrequency = 500\narpeggio = 0 12 -12\narpeggio_step = 40\nsustain = 120\n"
       "decay = 0\n"},
      {"envelope",
       "wave = sine\nfrequency = 2000\nattack = 20\nsustain = 20\npunch = 50\ndecay = 20\n"},
      {"loop", "wave = sine\nfrequency = 110\nsustain = 101\nloop = yes\ncrossfade = 20\n"},
      {"no_loop", "wave = sine\nfrequency = 110\nsustain = 101\ndecay = 0\n"},
      {"noise", "wave = noise\nfrequency = 20000\nsustain = 100\ndecay = 0\n"},
      {"noise_seed", "wave = noise\nfrequency = 20000\nsustain = 100\ndecay = 0\nseed = 2\n"},
      {"noise_lowpass",
       "wave = noise\nfrequency = 20000\nsustain = 100\ndecay = 0\nlowpass = 300\n"},
  });
  ASSERT_EQ(made.size(), 11u);

  // Full scale, 48 samples a period, high for the first half of each (within the ripple that
  // the low-pass against images leaves beside each edge).
  const std::vector<int16_t>& square = made.at("square");
  ASSERT_EQ(square.size(), 10 * MS);
  for (size_t period = 1; period < 9; ++period) {
    for (size_t k = 4; k < 20; ++k) {
      ASSERT_GT(square[48 * period + k], 30000) << period << " " << k;
      ASSERT_LT(square[48 * period + 24 + k], -30000) << period << " " << k;
    }
  }

  // A narrow pulse keeps no DC, and white noise nothing above 16 kHz to speak of.
  EXPECT_LT(std::abs(soundmeasure::dcShare(made.at("pulse"))), 0.001);
  EXPECT_LT(soundmeasure::shareAbove(soundmeasure::energyByFrequency(made.at("noise")), 16000),
            0.002);

  // Half scale by default; 75 periods in 100 ms.
  const std::vector<int16_t>& sine = made.at("sine");
  EXPECT_NEAR(peakIn(sine, 0, sine.size()), 16384, 40);
  EXPECT_NEAR(risingCrossings(sine, 0, sine.size()), 75, 1);

  // An octave a second: the last tenth runs 2^0.9 times as fast as the first.
  const std::vector<int16_t>& slide = made.at("slide");
  ASSERT_EQ(slide.size(), 1000 * MS);
  EXPECT_NEAR(
      double(risingCrossings(slide, 900 * MS, 1000 * MS)) / risingCrossings(slide, 0, 100 * MS),
      std::pow(2.0, 0.9), 0.03);

  // 40 ms each at 500, 1000 and 250 Hz.
  const std::vector<int16_t>& arpeggio = made.at("arpeggio");
  EXPECT_NEAR(risingCrossings(arpeggio, 0, 40 * MS), 20, 1);
  EXPECT_NEAR(risingCrossings(arpeggio, 40 * MS, 80 * MS), 40, 1);
  EXPECT_NEAR(risingCrossings(arpeggio, 80 * MS, 120 * MS), 10, 1);

  // Rising from silence, half as loud again at the start of the sustain, back to its level at its
  // end, a quarter of it half-way through the decay (a square curve), silent at the end.
  const std::vector<int16_t>& envelope = made.at("envelope");
  ASSERT_EQ(envelope.size(), 60 * MS);
  EXPECT_LT(peakIn(envelope, 0, MS), 900);
  EXPECT_NEAR(peakIn(envelope, 20 * MS, 21 * MS), 1.5 * 16384, 0.03 * 16384);
  EXPECT_NEAR(peakIn(envelope, 39 * MS, 40 * MS), 16384, 0.03 * 16384);
  EXPECT_NEAR(peakIn(envelope, 50 * MS - 6, 50 * MS + 6), 4096, 0.05 * 4096);
  EXPECT_LT(peakIn(envelope, 60 * MS - 24, 60 * MS), 100);

  // 101 ms is no whole number of 110 Hz periods: cut off plainly, the end does not meet the start;
  // as a loop, the step across the join is no larger than a step within the sound.
  const std::vector<int16_t>& plain = made.at("no_loop");
  EXPECT_GT(std::abs(plain.back() - plain.front()), 5000);
  const std::vector<int16_t>& loop = made.at("loop");
  ASSERT_EQ(loop.size(), 101 * MS);
  int largestStep = 0;
  for (size_t k = 1; k < loop.size(); ++k) {
    largestStep = std::max(largestStep, std::abs(loop[k] - loop[k - 1]));
  }
  EXPECT_LE(std::abs(loop.front() - loop.back()), largestStep);

  // The seed changes the noise; the low-pass smooths it.
  EXPECT_NE(made.at("noise"), made.at("noise_seed"));
  EXPECT_LT(meanStep(made.at("noise_lowpass")), 0.1 * meanStep(made.at("noise")));
}

class AssetgenRejectsSound : public testing::TestWithParam<BrokenSource> {};

TEST_P(AssetgenRejectsSound, AndWritesNothing) {
  expectRefused(GetParam(), ".sfx");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AssetgenRejectsSound,
    testing::Values(
        BrokenSource{"NoWave", "# nothing but a comment\nfrequency = 440\n",
                     "broken.sfx:2: no wave"},
        BrokenSource{"UnknownWave", "wave = pulse\n", "broken.sfx:1: wave wants square"},
        BrokenSource{"UnknownKey", "wave = sine\npitch = 3\n", "broken.sfx:2: unknown key 'pitch'"},
        BrokenSource{"NoEquals", "wave sine\n", "broken.sfx:1: a line wants key = value"},
        BrokenSource{"NoValue", "wave =\n", "broken.sfx:1: a line wants key = value"},
        BrokenSource{"GivenTwice", "wave = sine\nvolume = 10\nvolume = 20\n",
                     "broken.sfx:3: 'volume' is given twice"},
        BrokenSource{"OutOfRange", "wave = sine\nfrequency = 5\n",
                     "broken.sfx:2: frequency wants a number from 10 to 20000"},
        BrokenSource{"FourDecimals", "wave = sine\nfrequency = 440.1234\n", "broken.sfx:2:"},
        BrokenSource{"Exponent", "wave = sine\nfrequency = 1e3\n", "broken.sfx:2:"},
        BrokenSource{"NotANumber", "wave = sine\nvolume = loud\n", "broken.sfx:2:"},
        BrokenSource{"SeedZero", "wave = noise\nseed = 0\n", "broken.sfx:2: seed wants"},
        BrokenSource{"SeedFraction", "wave = noise\nseed = 1.5\n", "broken.sfx:2: seed wants"},
        BrokenSource{"LongArpeggio",
                     "wave = sine\narpeggio = 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
                     "broken.sfx:2: arpeggio wants"},
        BrokenSource{"ArpeggioOutOfRange", "wave = sine\narpeggio = 0 49\n",
                     "broken.sfx:2: arpeggio wants"},
        BrokenSource{"ResonanceWithoutLowpass", "wave = sine\nresonance = 50\n",
                     "broken.sfx:2: resonance wants a lowpass"},
        BrokenSource{"LoopWithDecay", "wave = sine\nloop = yes\ndecay = 50\n",
                     "broken.sfx:2: a looping sound has no attack"},
        BrokenSource{"LongCrossfade", "wave = sine\nloop = yes\nsustain = 30\ncrossfade = 40\n",
                     "broken.sfx:4: the crossfade is longer"},
        BrokenSource{"CrossfadeWithoutLoop", "wave = sine\ncrossfade = 40\n",
                     "broken.sfx:2: crossfade is for a looping sound"},
        BrokenSource{"Silent", "wave = sine\nsustain = 0\ndecay = 0.5\n", "lasts less than 1 ms"},
        BrokenSource{"TooLong", "wave = sine\nattack = 5000\nsustain = 5000\ndecay = 1\n",
                     "more than 10 s"}),
    [](const testing::TestParamInfo<BrokenSource>& param) { return param.param.what; });

// NAME.sfx writes NAME.wav into OUT_DIR, so NAME must be a plain file name.
TEST(AssetgenRejectsSoundName, ThatIsNoPlainFileName) {
  ScratchDir scratch("sound-name");
  // The text is a valid sound, so the space in the file name is the only thing left to refuse.
  writeText(scratch.source() / "two words.sfx", "wave = sine\n");
  const testsupport::CommandResult run =
      runAssetgen({scratch.source().string(), scratch.output().string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("two words.sfx: a sound's name"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(scratch.output()));
}

TEST(Assetgen, WrongArgumentsAreAUsageError) {
  // No arguments, one folder instead of two, and a source folder that does not exist all count as
  // wrong usage and give 2, unlike the 1 for a folder whose sources are wrong. The scratch folders
  // do exist, so nothing else is amiss in these calls.
  ScratchDir scratch("usage");
  EXPECT_EQ(runAssetgen({}).exitCode, 2);
  EXPECT_EQ(runAssetgen({scratch.source().string()}).exitCode, 2);
  EXPECT_EQ(runAssetgen({(scratch.source() / "none").string(), scratch.output().string()}).exitCode,
            2);
}

}  // namespace
