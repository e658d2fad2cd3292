// assetgen SRC_DIR OUT_DIR: rebuilds the game's sprite and sound files from their texts.
//
// Every *.txt file in SRC_DIR describes one picture and the BMP files made from it:
//
//   # a comment: any line whose first non-blank character is '#'
//   size 32 32                  width and height in pixels
//   output tank.bmp             starts the palette of one output file
//   . ff00ff no picture         a character, its colour as RRGGBB, and words describing it
//   G 3c8c3c hull
//   output tank3.bmp            the same picture with another palette
//   . ff00ff no picture
//   G 3c64b4 hull
//   pixels                      then exactly `height` rows of `width` characters, top row first
//
// Each output is written as a 24-bit uncompressed BMP (a 14-byte file header, the 40-byte info
// header, pixel data at offset 54, rows stored bottom-up and padded to 4 bytes), so the same
// sources always give the same bytes.
//
// Every *.sfx file in SRC_DIR describes one sound by its synthesis parameters, key = value lines
// (the keys and their meaning are in sfx.h), and NAME.sfx gives NAME.wav: 16-bit PCM, mono,
// 48000 Hz, the canonical 44-byte header, made in integer arithmetic only, so that it too comes out
// the same byte for byte on every machine.
//
// assetgen --icon SOURCE OUTPUT SIZE PNG_FILE writes the picture of one source, in the palette of
// its output named OUTPUT, as a SIZE x SIZE icon: an 8-bit RGBA PNG, scaled up to the nearest pixel
// (each icon pixel takes the colour of the art pixel under it, so the icon stays a sharp pixel
// picture), with the game's colour key ff00ff made fully transparent. The picture must be square
// and SIZE at least its side, so that no pixel of the art is lost.
//
// Exit status: 0 when every file was written, 1 when a source is wrong or a file cannot be written
// (with one line on stderr saying where), 2 on a usage error.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/audio/sound.h"
#include "platform/audio/wav.h"
#include "sfx.h"
#include "source_text.h"

namespace fs = std::filesystem;

namespace {

// Pictures of the game are small; the bound only keeps a typing slip from asking for gigabytes.
constexpr int MAX_SIDE = 1024;

struct Output {
  std::string fileName;
  std::array<std::optional<uint32_t>, 256> colorOf{};  // 0xRRGGBB by character
  int line = 0;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Output> outputs;
  std::vector<std::string> rows;
  std::vector<int> rowLines;
};

struct SourceError {
  std::string message;  // "file:line: what is wrong"
};

std::optional<uint32_t> parseHexColor(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// A plain file name: outputs land in OUT_DIR and nowhere else.
bool isPlainName(const std::string& name) {
  return !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

bool isPlainBmpName(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 4, 4, ".bmp") == 0 && isPlainName(name);
}

std::optional<SourceError> parsePicture(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return SourceError{path.string() + ": cannot be read"};
  const std::string where = path.filename().string() + ":";
  auto fail = [&](int line, const std::string& what) {
    return SourceError{where + std::to_string(line) + ": " + what};
  };

  std::string raw;
  int lineNumber = 0;
  bool inPixels = false;
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string line = trimmed(raw);
    if (inPixels) {
      if (static_cast<int>(picture.rows.size()) == picture.height) {
        if (line.empty() || line.front() == '#') continue;
        return fail(lineNumber, "more than " + std::to_string(picture.height) + " pixel rows");
      }
      if (static_cast<int>(line.size()) != picture.width) {
        return fail(lineNumber, "a pixel row of " + std::to_string(line.size()) +
                                    " characters where the size says " +
                                    std::to_string(picture.width));
      }
      picture.rows.push_back(line);
      picture.rowLines.push_back(lineNumber);
      continue;
    }
    if (line.empty() || line.front() == '#') continue;

    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "size" && picture.width == 0) {
      int width = 0;
      int height = 0;
      std::string rest;
      if (!(words >> width >> height) || (words >> rest) || width < 1 || height < 1 ||
          width > MAX_SIDE || height > MAX_SIDE) {
        return fail(lineNumber,
                    "size wants a width and a height from 1 to " + std::to_string(MAX_SIDE));
      }
      picture.width = width;
      picture.height = height;
    } else if (keyword == "output") {
      std::string name;
      std::string rest;
      if (!(words >> name) || (words >> rest) || !isPlainBmpName(name)) {
        return fail(lineNumber, "output wants one plain file name ending in .bmp");
      }
      Output output;
      output.fileName = name;
      output.line = lineNumber;
      picture.outputs.push_back(output);
    } else if (keyword == "pixels") {
      if (picture.width == 0) return fail(lineNumber, "pixels before size");
      if (picture.outputs.empty()) return fail(lineNumber, "pixels before any output");
      inPixels = true;
    } else if (keyword.size() == 1) {
      if (picture.outputs.empty()) return fail(lineNumber, "a palette entry before any output");
      std::string hex;
      words >> hex;
      const std::optional<uint32_t> color = parseHexColor(hex);
      if (!color) return fail(lineNumber, "a palette entry wants a colour as RRGGBB");
      auto& slot = picture.outputs.back().colorOf[static_cast<unsigned char>(keyword[0])];
      if (slot) return fail(lineNumber, "'" + keyword + "' is already in this palette");
      slot = color;
    } else {
      return fail(lineNumber, "unknown line '" + line + "'");
    }
  }
  if (!inPixels) return fail(lineNumber, "no pixels section");
  if (static_cast<int>(picture.rows.size()) != picture.height) {
    return fail(lineNumber, "only " + std::to_string(picture.rows.size()) + " of " +
                                std::to_string(picture.height) + " pixel rows");
  }
  for (const Output& output : picture.outputs) {
    for (size_t y = 0; y < picture.rows.size(); ++y) {
      for (const char c : picture.rows[y]) {
        if (!output.colorOf[static_cast<unsigned char>(c)]) {
          return fail(picture.rowLines[y],
                      std::string("'") + c + "' is not in the palette of " + output.fileName);
        }
      }
    }
  }
  return std::nullopt;
}

// NAME.sfx makes NAME.wav.
std::string soundFileName(const fs::path& source) {
  return source.stem().string() + ".wav";
}

std::optional<SourceError> parseSound(const fs::path& path, sfx::Sfx& sound) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return SourceError{path.string() + ": cannot be read"};
  const std::string where = path.filename().string() + ":";
  if (!isPlainName(soundFileName(path))) {
    return SourceError{where + " a sound's name wants letters, digits, '_', '-' and '.' only"};
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (const std::optional<sfx::SfxError> failure = sfx::parseSfx(text.str(), sound)) {
    return SourceError{where + std::to_string(failure->line) + ": " + failure->what};
  }
  return std::nullopt;
}

void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

std::vector<uint8_t> encodeBmp(const Picture& picture, const Output& output) {
  const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(picture.height);
  std::vector<uint8_t> bytes;
  bytes.reserve(54 + pixelBytes);
  // File header.
  bytes.push_back('B');
  bytes.push_back('M');
  putLittleEndian(bytes, 54 + pixelBytes, 4);
  putLittleEndian(bytes, 0, 4);   // two reserved words
  putLittleEndian(bytes, 54, 4);  // where the pixels start
  // Info header.
  putLittleEndian(bytes, 40, 4);
  putLittleEndian(bytes, static_cast<uint32_t>(picture.width), 4);
  putLittleEndian(bytes, static_cast<uint32_t>(picture.height), 4);  // positive: bottom-up
  putLittleEndian(bytes, 1, 2);                                      // planes
  putLittleEndian(bytes, 24, 2);                                     // bits per pixel
  putLittleEndian(bytes, 0, 4);                                      // no compression
  putLittleEndian(bytes, pixelBytes, 4);
  putLittleEndian(bytes, 2835, 4);  // 72 dots per inch, as pixels per metre
  putLittleEndian(bytes, 2835, 4);
  putLittleEndian(bytes, 0, 4);  // no palette
  putLittleEndian(bytes, 0, 4);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (const char c : picture.rows[static_cast<size_t>(y)]) {
      const uint32_t rgb = *output.colorOf[static_cast<unsigned char>(c)];
      bytes.push_back(static_cast<uint8_t>(rgb));
      bytes.push_back(static_cast<uint8_t>(rgb >> 8));
      bytes.push_back(static_cast<uint8_t>(rgb >> 16));
    }
    for (uint32_t pad = static_cast<uint32_t>(picture.width) * 3; pad < rowBytes; ++pad) {
      bytes.push_back(0);
    }
  }
  return bytes;
}

void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// One chunk: length, type, data and the CRC of type and data.
void putPngChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
  putBigEndian(png, static_cast<uint32_t>(data.size()));
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
  putBigEndian(png, static_cast<uint32_t>(crc));
}

// The picture in one output's palette, scaled to size x size: a PNG of colour type 6 (RGBA, 8
// bits), every scanline with filter 0. Empty when zlib fails.
std::vector<uint8_t> encodeIcon(const Picture& picture, const Output& output, int size) {
  constexpr uint32_t COLOR_KEY = 0xff00ff;
  const size_t rowBytes = 1 + 4 * static_cast<size_t>(size);
  std::vector<uint8_t> raw;
  raw.reserve(rowBytes * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // filter type: none
    const std::string& row = picture.rows[static_cast<size_t>(y * picture.height / size)];
    for (int x = 0; x < size; ++x) {
      const char c = row[static_cast<size_t>(x * picture.width / size)];
      const uint32_t rgb = *output.colorOf[static_cast<unsigned char>(c)];
      const bool clear = rgb == COLOR_KEY;
      raw.push_back(clear ? 0 : static_cast<uint8_t>(rgb >> 16));
      raw.push_back(clear ? 0 : static_cast<uint8_t>(rgb >> 8));
      raw.push_back(clear ? 0 : static_cast<uint8_t>(rgb));
      raw.push_back(clear ? 0 : 255);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(packedSize);

  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(size));
  putBigEndian(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive filters, no Adam7
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  putPngChunk(png, "IHDR", header);
  putPngChunk(png, "IDAT", packed);
  putPngChunk(png, "IEND", {});
  return png;
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

constexpr const char* USAGE =
    "usage: assetgen SRC_DIR OUT_DIR\n"
    "       assetgen --icon SOURCE OUTPUT SIZE PNG_FILE\n";

int writeIcon(const fs::path& source, const std::string& outputName, const std::string& sizeText,
              const fs::path& pngFile) {
  int size = 0;
  const char* end = sizeText.data() + sizeText.size();
  const std::from_chars_result read = std::from_chars(sizeText.data(), end, size);
  if (read.ec != std::errc() || read.ptr != end || size < 1 || size > MAX_SIDE) {
    std::cerr << "assetgen: the icon size wants a number from 1 to " << MAX_SIDE << "\n" << USAGE;
    return 2;
  }
  Picture picture;
  if (const std::optional<SourceError> failure = parsePicture(source, picture)) {
    std::cerr << "assetgen: " << failure->message << "\n";
    return 1;
  }
  const auto output =
      std::find_if(picture.outputs.begin(), picture.outputs.end(),
                   [&](const Output& candidate) { return candidate.fileName == outputName; });
  if (output == picture.outputs.end()) {
    std::cerr << "assetgen: " << source.filename().string() << " has no output " << outputName
              << "\n";
    return 1;
  }
  if (picture.width != picture.height) {
    std::cerr << "assetgen: " << source.filename().string() << ": an icon wants a square picture\n";
    return 1;
  }
  if (size < picture.width) {
    std::cerr << "assetgen: an icon of " << size << " pixels would lose pixels of the "
              << picture.width << "-pixel art\n";
    return 1;
  }
  const std::vector<uint8_t> png = encodeIcon(picture, *output, size);
  if (png.empty() || !writeFile(pngFile, png)) {
    std::cerr << "assetgen: cannot write " << pngFile.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--icon") {
    return writeIcon(argv[2], argv[3], argv[4], argv[5]);
  }
  if (argc != 3) {
    std::cerr << USAGE;
    return 2;
  }
  const fs::path sourceDir = argv[1];
  const fs::path outputDir = argv[2];
  std::error_code error;
  if (!fs::is_directory(sourceDir, error)) {
    std::cerr << "assetgen: " << sourceDir.string() << " is not a directory\n";
    return 2;
  }
  if (!fs::is_directory(outputDir, error)) {
    std::cerr << "assetgen: " << outputDir.string() << " is not a directory\n";
    return 2;
  }

  std::vector<fs::path> sources;
  std::vector<fs::path> soundSources;
  for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir, error)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    if (entry.path().extension() == ".sfx") soundSources.push_back(entry.path());
  }
  if (error) {
    std::cerr << "assetgen: cannot list " << sourceDir.string() << "\n";
    return 1;
  }
  std::sort(sources.begin(), sources.end());
  std::sort(soundSources.begin(), soundSources.end());

  // Every source is read and checked before anything is written, so a mistake in one leaves
  // OUT_DIR as it was.
  std::vector<Picture> pictures(sources.size());
  std::vector<std::string> names;
  for (size_t k = 0; k < sources.size(); ++k) {
    if (const std::optional<SourceError> failure = parsePicture(sources[k], pictures[k])) {
      std::cerr << "assetgen: " << failure->message << "\n";
      return 1;
    }
    for (const Output& output : pictures[k].outputs) {
      if (std::find(names.begin(), names.end(), output.fileName) != names.end()) {
        std::cerr << "assetgen: " << sources[k].filename().string() << ":" << output.line << ": "
                  << output.fileName << " is made by another source too\n";
        return 1;
      }
      names.push_back(output.fileName);
    }
  }
  std::vector<sfx::Sfx> sounds(soundSources.size());
  for (size_t k = 0; k < soundSources.size(); ++k) {
    if (const std::optional<SourceError> failure = parseSound(soundSources[k], sounds[k])) {
      std::cerr << "assetgen: " << failure->message << "\n";
      return 1;
    }
  }

  for (const Picture& picture : pictures) {
    for (const Output& output : picture.outputs) {
      if (!writeFile(outputDir / output.fileName, encodeBmp(picture, output))) {
        std::cerr << "assetgen: cannot write " << (outputDir / output.fileName).string() << "\n";
        return 1;
      }
    }
  }
  for (size_t k = 0; k < sounds.size(); ++k) {
    const fs::path file = outputDir / soundFileName(soundSources[k]);
    const std::vector<int16_t> samples = sfx::renderSfx(sounds[k]);
    const std::vector<uint8_t> bytes =
        platform::audio::encodeWav(samples.data(), samples.size(), 1, platform::audio::MIX_RATE);
    if (bytes.empty() || !writeFile(file, bytes)) {
      std::cerr << "assetgen: cannot write " << file.string() << "\n";
      return 1;
    }
  }
  return 0;
}
