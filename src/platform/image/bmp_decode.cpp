// Decoding an uncompressed BMP file into a new image of the header's size. The header is read and
// parsed once, here, and the size limit decided from it. The file is read in
// large chunks of whole rows and each chunk is decoded while it is still in the cache; nothing is
// read outside the file and nothing is written outside the image, whatever the header claims.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "image_type/byte_order.h"
#include "image_type/size_limit.h"
#include "platform/graphics.h"

namespace {

// The file header (14 bytes) and the info header (40) that every accepted file starts with.
inline constexpr size_t BMP_HEADER_SIZE = 54;
inline constexpr uint32_t INFO_HEADER_SIZE = 40;
inline constexpr int PALETTE_MAX = 256;
inline constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
// Rows are read this many bytes at a time (at least one row): few system calls, and the chunk
// stays in the cache while it is decoded.
inline constexpr uint64_t CHUNK_BYTES = uint64_t{1} << 20;

struct FreeDeleter {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// The file's first bytes and the fields read from them: the one parse of the header, from which the
// image's size and the decode's layout are both decided.
struct BmpHeader {
  uint8_t bytes[BMP_HEADER_SIZE];  // zero past the file's end; pixel rows may start inside them
  size_t present;                  // how many of them the file had
  bool signature;                  // "BM"
  uint32_t pixelOffset;
  uint32_t infoSize;
  int32_t width;
  int32_t height;  // negative for a picture stored top-down
  uint16_t bitsPerPixel;
  uint32_t compression;
};

// Reads the header from where the file stands, its start.
BmpHeader readHeader(std::FILE* file) {
  BmpHeader header{};
  header.present = std::fread(header.bytes, 1, BMP_HEADER_SIZE, file);
  const uint8_t* b = header.bytes;
  header.signature = b[0] == 'B' && b[1] == 'M';
  header.pixelOffset = readLittleEndian32(b + 10);
  header.infoSize = readLittleEndian32(b + 14);
  header.width = int32_t(readLittleEndian32(b + 18));
  header.height = int32_t(readLittleEndian32(b + 22));
  header.bitsPerPixel = readLittleEndian16(b + 28);
  header.compression = readLittleEndian32(b + 30);
  return header;
}

// The header fields the decoder acts on, after the checks that refuse a file.
struct BmpLayout {
  int64_t width;
  int64_t height;  // rows in the file, the bottom one first
  int bitsPerPixel;
  uint32_t pixelOffset;
  int paletteEntries;
  uint64_t rowBytes;  // a stored row, padded to 4 bytes
};

bool readLayout(const BmpHeader& header, BmpLayout* layout) {
  if (header.present < BMP_HEADER_SIZE || !header.signature) return false;
  if (header.infoSize != INFO_HEADER_SIZE || header.compression != 0) return false;
  const int bits = header.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A negative height, a picture stored top-down, has no image to decode into.
  if (header.width <= 0 || header.height <= 0) return false;

  layout->width = header.width;
  layout->height = header.height;
  layout->bitsPerPixel = bits;
  layout->pixelOffset = header.pixelOffset;
  const int64_t entries =
      layout->pixelOffset < BMP_HEADER_SIZE ? 0 : (layout->pixelOffset - BMP_HEADER_SIZE) / 4;
  layout->paletteEntries = int(std::min<int64_t>(entries, PALETTE_MAX));
  layout->rowBytes = (uint64_t(header.width) * uint64_t(bits) + 31u) / 32u * 4u;
  return true;
}

// The file as the decoder reads it, front to back and once: from a stream whose first bytes (the
// header and the palette) have been read already, with a copy of the part of them that the pixel
// rows begin in, when the pixel offset points back into them. Nothing is sought backwards, so a
// pipe reads as well as a file.
struct BmpReader {
  std::FILE* file;
  const uint8_t* pending;  // bytes to give before the stream's own
  size_t pendingCount;

  size_t read(uint8_t* out, size_t wanted) {
    const size_t early = std::min(wanted, pendingCount);
    if (early != 0) std::memcpy(out, pending, early);
    pending += early;
    pendingCount -= early;
    if (early == wanted) return wanted;
    return early + std::fread(out + early, 1, wanted - early, file);
  }

  // Moves `bytes` forward. Past the end is allowed: the next read is then simply short. A stream
  // that can't seek is read through instead, up to its end at most.
  void skip(uint64_t bytes) {
    const size_t early = size_t(std::min<uint64_t>(bytes, pendingCount));
    pending += early;
    pendingCount -= early;
    bytes -= early;
    if (bytes == 0) return;
    if (bytes <= uint64_t(std::numeric_limits<long>::max()) &&
        std::fseek(file, long(bytes), SEEK_CUR) == 0) {
      return;
    }
    uint8_t discarded[4096];
    while (bytes != 0) {
      const size_t step = size_t(std::min<uint64_t>(bytes, sizeof discarded));
      const size_t got = std::fread(discarded, 1, step, file);
      if (got < step) return;
      bytes -= got;
    }
  }
};

// The palette as ready-made pixel words; entries the file doesn't have are black, so any index
// beyond the palette draws black.
void paletteWords(const uint8_t* stored, int entries, uint32_t* words) {
  std::fill(words, words + PALETTE_MAX, OPAQUE_BLACK);
  for (int i = 0; i < entries; ++i) {
    const uint8_t* entry = stored + 4 * i;
    words[i] = OPAQUE_BLACK | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
  }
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

// The decode from the first byte after the header, which readHeader has read, into an image of the
// header's size. Returns how many stored rows it decoded: the file stores the bottom row first, so
// these are the image's last rows. 0 for a file it refuses.
int64_t decodeRest(std::FILE* file, const BmpHeader& header, Image* image) {
  BmpLayout layout{};
  if (!readLayout(header, &layout)) return 0;

  // The header and the palette together, so that rows starting inside either can be served.
  uint8_t front[BMP_HEADER_SIZE + PALETTE_MAX * 4];
  std::memcpy(front, header.bytes, BMP_HEADER_SIZE);
  const int entries = layout.bitsPerPixel <= 8 ? layout.paletteEntries : 0;
  const size_t paletteBytes = size_t(entries) * 4;
  if (std::fread(front + BMP_HEADER_SIZE, 1, paletteBytes, file) != paletteBytes) return 0;
  uint32_t palette[PALETTE_MAX];
  paletteWords(front + BMP_HEADER_SIZE, entries, palette);

  const size_t frontBytes = BMP_HEADER_SIZE + paletteBytes;
  BmpReader reader{file, front, 0};
  if (layout.pixelOffset < frontBytes) {
    reader.pending = front + layout.pixelOffset;
    reader.pendingCount = frontBytes - layout.pixelOffset;
  } else {
    reader.skip(layout.pixelOffset - frontBytes);
  }

  const int64_t columns = layout.width;
  const int64_t rows = layout.height;
  // Stored bytes that hold a row's pixels, without the padding to 4 bytes.
  const uint64_t usedBytes = (uint64_t(columns) * uint64_t(layout.bitsPerPixel) + 7u) / 8u;

  // Whole stored rows per chunk when rows are small; one row's used bytes at a time otherwise.
  const bool wholeRows = layout.rowBytes <= CHUNK_BYTES;
  const uint64_t rowsPerChunk = wholeRows ? CHUNK_BYTES / layout.rowBytes : 1;
  const uint64_t bufferBytes =
      wholeRows ? std::min<uint64_t>(rowsPerChunk, uint64_t(rows)) * layout.rowBytes : usedBytes;
  Buffer buffer(static_cast<uint8_t*>(std::malloc(size_t(bufferBytes))));
  if (!buffer) return 0;

  int64_t stored = 0;  // in file order
  while (stored < rows) {
    const int64_t chunkRows = std::min<int64_t>(int64_t(rowsPerChunk), rows - stored);
    int64_t gotRows = 0;
    if (wholeRows) {
      const size_t wanted = size_t(uint64_t(chunkRows) * layout.rowBytes);
      const size_t got = reader.read(buffer.get(), wanted);
      gotRows = int64_t(got / layout.rowBytes);
      // A last row cut short still counts when the bytes of its written pixels are all there.
      if (gotRows < chunkRows && got % layout.rowBytes >= usedBytes) ++gotRows;
    } else {
      const size_t got = reader.read(buffer.get(), size_t(usedBytes));
      gotRows = got == usedBytes ? 1 : 0;
      if (gotRows == 1) reader.skip(layout.rowBytes - usedBytes);
    }
    for (int64_t i = 0; i < gotRows; ++i) {
      const int64_t fileRow = stored + i;
      const int64_t y = rows - 1 - fileRow;
      const uint8_t* row = buffer.get() + (wholeRows ? uint64_t(i) * layout.rowBytes : 0);
      decodeRow(layout, palette, row, imageRow(image, uint32_t(y)), columns);
    }
    stored += gotRows;
    if (gotRows < chunkRows) break;
  }
  return stored;
}

}  // namespace

Image* decodeBmpFile(std::FILE* file) {
  if (file == nullptr) return nullptr;
  const BmpHeader header = readHeader(file);
  // The size is all that decides whether there is an image, and the limit is tested on it before
  // the image is taken; the decode checks the rest. A size of 0 or below, a top-down file's
  // negative height included, has no image.
  if (header.width <= 0 || header.height <= 0 ||
      !imageSizeAllowed(uint32_t(header.width), uint32_t(header.height))) {
    return nullptr;
  }
  Image* image = createImageUnfilled(header.width, header.height);
  if (image == nullptr) return nullptr;
  const int64_t decodedRows = decodeRest(file, header, image);
  // A refused or cut file still gives its image: the rows the file did not give are MASK_COLOR, as
  // createImage would have left them. The width is read once: the rows' words could alias it.
  const uint32_t width = image->width;
  const uint32_t firstDecoded = image->height - uint32_t(decodedRows);
  for (uint32_t y = 0; y < firstDecoded; ++y) {
    uint32_t* row = imageRow(image, y);
    std::fill(row, row + width, MASK_COLOR);
  }
  return image;
}
