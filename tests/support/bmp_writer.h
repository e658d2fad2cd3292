// BMP files built in code: every header field the decoder reads can be set, so a test's fixture
// shows exactly the case it is about, and the benchmark's pictures come from the same writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmptest {

struct BmpPicture {
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top-down
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t infoHeaderSize = 40;
  char signature[2] = {'B', 'M'};
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries, stored blue, green, red, 0
  // Bytes between the palette and the pixel rows; they become palette entries when the offset
  // says so.
  std::vector<uint8_t> gap;
  int64_t pixelOffset = -1;  // -1: right after the palette and the gap
  // One value per pixel, top row first: a palette index, 0x00RRGGBB at 24 bits, 0xAARRGGBB at 32.
  std::vector<uint32_t> samples;
  // Rows written, in file order: -1 for all of them, fewer for a file cut short (0 for one that
  // ends where its pixel data would begin, however large a picture its header claims).
  int64_t storedRows = -1;
};

void putU16(std::vector<uint8_t>& out, uint32_t value);
void putU32(std::vector<uint8_t>& out, uint32_t value);

// The bytes of one stored row: whole 32-bit words.
uint64_t storedRowBytes(int32_t width, int bits);

// The whole file: headers, palette, gap and the rows bottom-up (top-down for a negative height),
// each value written at the picture's depth.
std::vector<uint8_t> writeBmp(const BmpPicture& picture);

}  // namespace bmptest
