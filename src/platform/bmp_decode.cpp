// Decoding an uncompressed BMP file into an existing image. The file is read in large chunks of
// whole rows and each chunk is decoded while it is still in the cache; nothing is read outside the
// file and nothing is written outside the image, whatever the header claims.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/graphics.h"

namespace {

inline constexpr size_t BMP_HEADER_SIZE = 54;
inline constexpr uint32_t INFO_HEADER_SIZE = 40;
inline constexpr int PALETTE_MAX = 256;
inline constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
// Rows are read this many bytes at a time (at least one row): few system calls, and the chunk
// stays in the cache while it is decoded.
inline constexpr uint64_t CHUNK_BYTES = uint64_t{1} << 20;

uint32_t readU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}
uint16_t readU16(const uint8_t* bytes) {
  return uint16_t(bytes[0] | bytes[1] << 8);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Moves `bytes` forward from the current position. Past the end is allowed: the next read is then
// simply short.
bool skipForward(std::FILE* file, uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > uint64_t(std::numeric_limits<long>::max())) return false;
  return std::fseek(file, long(bytes), SEEK_CUR) == 0;
}

// The header fields the decoder acts on, after the checks that refuse a file.
struct BmpLayout {
  int64_t width;
  int64_t height;  // rows in the file, always positive here
  bool topDown;    // the file's height was negative
  int bitsPerPixel;
  uint32_t pixelOffset;
  int paletteEntries;
  uint64_t rowBytes;  // a stored row, padded to 4 bytes
};

bool readLayout(const uint8_t* header, BmpLayout* layout) {
  if (header[0] != 'B' || header[1] != 'M') return false;
  if (readU32(header + 14) != INFO_HEADER_SIZE) return false;
  const int32_t width = int32_t(readU32(header + 18));
  const int32_t height = int32_t(readU32(header + 22));
  const int bits = readU16(header + 28);
  const uint32_t compression = readU32(header + 30);
  if (compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A negative height is a picture stored top-down; the most negative value has no size.
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) return false;

  layout->width = width;
  layout->height = height < 0 ? -int64_t{height} : int64_t{height};
  layout->topDown = height < 0;
  layout->bitsPerPixel = bits;
  layout->pixelOffset = readU32(header + 10);
  const int64_t entries =
      layout->pixelOffset < BMP_HEADER_SIZE ? 0 : (layout->pixelOffset - BMP_HEADER_SIZE) / 4;
  layout->paletteEntries = int(std::min<int64_t>(entries, PALETTE_MAX));
  layout->rowBytes = (uint64_t(width) * uint64_t(bits) + 31u) / 32u * 4u;
  return true;
}

// The palette as ready-made pixel words; entries the file doesn't have are black, so any index
// beyond the palette draws black.
bool readPalette(std::FILE* file, int entries, uint32_t* words) {
  std::fill(words, words + PALETTE_MAX, OPAQUE_BLACK);
  uint8_t stored[PALETTE_MAX * 4];
  const size_t wanted = size_t(entries) * 4;
  if (std::fread(stored, 1, wanted, file) != wanted) return false;
  for (int i = 0; i < entries; ++i) {
    const uint8_t* entry = stored + 4 * i;
    words[i] = OPAQUE_BLACK | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
  }
  return true;
}

void decodeRow(const BmpLayout& layout, const uint32_t* palette, const uint8_t* row,
               uint32_t* pixels, int64_t count) {
  switch (layout.bitsPerPixel) {
    case 1:
      for (int64_t x = 0; x < count; ++x) {
        pixels[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
      }
      break;
    case 4:
      for (int64_t x = 0; x < count; ++x) {
        pixels[x] = palette[(row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15];
      }
      break;
    case 8:
      for (int64_t x = 0; x < count; ++x) pixels[x] = palette[row[x]];
      break;
    case 24:
      convertPixelRow(row, 24, reinterpret_cast<uint8_t*>(pixels), 32, int(count), false);
      break;
    default:  // 32: the stored bytes are already a little-endian 0xAARRGGBB word
      std::memcpy(pixels, row, size_t(count) * 4);
      break;
  }
}

}  // namespace

int decodeBmpInto(const char* fileName, Image* image) {
  if (fileName == nullptr || image == nullptr || image->bytesPerPixel != 4) return 1;
  File file(std::fopen(fileName, "rb"));
  if (!file) return 1;

  uint8_t header[BMP_HEADER_SIZE] = {};
  const size_t headerRead = std::fread(header, 1, sizeof header, file.get());
  BmpLayout layout{};
  if (!readLayout(header, &layout)) return 1;
  if (headerRead < sizeof header) return 1;

  uint32_t palette[PALETTE_MAX];
  if (!readPalette(file.get(), layout.bitsPerPixel <= 8 ? layout.paletteEntries : 0, palette)) {
    return 1;
  }
  if (std::fseek(file.get(), long(layout.pixelOffset), SEEK_SET) != 0) return 1;

  const int64_t columns = std::min<int64_t>(layout.width, image->width);
  const int64_t rows = std::min<int64_t>(layout.height, image->height);
  // Stored bytes that hold the written columns of a row; a wider file's rest is skipped.
  const uint64_t usedBytes = (uint64_t(columns) * uint64_t(layout.bitsPerPixel) + 7u) / 8u;
  if (columns <= 0 || rows <= 0) return 0;
  // Bottom-up files store the rows below the image's last one first; they are never written.
  // Rows that lie beyond what any file can hold are as good as missing.
  if (!layout.topDown && layout.height > rows) {
    const uint64_t skippedRows = uint64_t(layout.height - rows);
    if (layout.rowBytes > uint64_t(std::numeric_limits<int64_t>::max()) / skippedRows) return 1;
    if (!skipForward(file.get(), skippedRows * layout.rowBytes)) return 1;
  }

  // Whole stored rows per chunk when rows are small; one row's used bytes at a time otherwise.
  const bool wholeRows = layout.rowBytes <= CHUNK_BYTES;
  const uint64_t rowsPerChunk = wholeRows ? CHUNK_BYTES / layout.rowBytes : 1;
  const uint64_t bufferBytes =
      wholeRows ? std::min<uint64_t>(rowsPerChunk, uint64_t(rows)) * layout.rowBytes : usedBytes;
  Buffer buffer(static_cast<uint8_t*>(std::malloc(size_t(bufferBytes))));
  if (!buffer) return 1;

  int64_t stored = 0;  // stored rows decoded so far, in file order
  while (stored < rows) {
    const int64_t chunkRows = std::min<int64_t>(int64_t(rowsPerChunk), rows - stored);
    int64_t gotRows = 0;
    if (wholeRows) {
      const size_t wanted = size_t(uint64_t(chunkRows) * layout.rowBytes);
      const size_t got = std::fread(buffer.get(), 1, wanted, file.get());
      gotRows = int64_t(got / layout.rowBytes);
      // A last row cut short still counts when the bytes of its written pixels are all there.
      if (gotRows < chunkRows && got % layout.rowBytes >= usedBytes) ++gotRows;
    } else {
      const size_t got = std::fread(buffer.get(), 1, size_t(usedBytes), file.get());
      gotRows = got == usedBytes ? 1 : 0;
      if (gotRows == 1 && !skipForward(file.get(), layout.rowBytes - usedBytes)) gotRows = 0;
    }
    for (int64_t i = 0; i < gotRows; ++i) {
      const int64_t fileRow = stored + i;
      const int64_t y = layout.topDown ? fileRow : rows - 1 - fileRow;
      const uint8_t* row = buffer.get() + (wholeRows ? uint64_t(i) * layout.rowBytes : 0);
      decodeRow(layout, palette, row, imageRow(image, uint32_t(y)), columns);
    }
    stored += gotRows;
    if (gotRows < chunkRows) return 1;
  }
  return 0;
}
