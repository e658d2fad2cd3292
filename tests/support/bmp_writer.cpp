/*
 * Builds a BMP file in memory by appending bytes in file order, low byte first, through two small
 * integer helpers. Header fields are taken from the picture unchecked, so they may disagree with
 * the bytes that follow. Samples are then packed into one zero-filled row at a time, which leaves
 * row padding and unused bits zero.
 */
#include "support/bmp_writer.h"

namespace bmptest {

void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
void putU32(std::vector<uint8_t>& out, uint32_t value) {
  putU16(out, value & 0xFFFFu);
  putU16(out, value >> 16);
}

// Rounds the bits up to whole words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
// 12 bytes. A negative width counts as 0.
uint64_t storedRowBytes(int32_t width, int bits) {
  return (uint64_t(width < 0 ? 0 : width) * uint64_t(bits) + 31) / 32 * 4;
}

std::vector<uint8_t> writeBmp(const BmpPicture& picture) {
  // Widened before the negation, since -INT32_MIN does not fit in 32 bits.
  const uint32_t rows = uint32_t(picture.height < 0 ? -int64_t{picture.height} : picture.height);
  const uint64_t rowBytes = storedRowBytes(picture.width, picture.bitsPerPixel);
  const uint32_t offset = picture.pixelOffset >= 0
                              ? uint32_t(picture.pixelOffset)
                              : uint32_t(54 + 4 * picture.palette.size() + picture.gap.size());
  std::vector<uint8_t> out;
  out.push_back(uint8_t(picture.signature[0]));
  out.push_back(uint8_t(picture.signature[1]));
  // Follows the claimed height even when storedRows cuts the file short, and wraps at 32 bits.
  putU32(out, uint32_t(offset + rowBytes * rows));
  putU32(out, 0);
  putU32(out, offset);
  // Changes this field alone: the headers written take 54 bytes whatever it says.
  putU32(out, picture.infoHeaderSize);
  putU32(out, uint32_t(picture.width));
  putU32(out, uint32_t(picture.height));
  putU16(out, 1);
  putU16(out, picture.bitsPerPixel);
  putU32(out, picture.compression);
  putU32(out, uint32_t(rowBytes * rows));
  putU32(out, 2835);
  putU32(out, 2835);
  putU32(out, uint32_t(picture.palette.size()));
  putU32(out, 0);
  for (uint32_t entry : picture.palette) putU32(out, entry & 0x00FFFFFFu);
  out.insert(out.end(), picture.gap.begin(), picture.gap.end());
  // An offset beyond the gap is reached with zero bytes.
  out.resize(offset, 0);  // an offset inside the header or palette cuts them, which is the point

  const uint64_t written = picture.storedRows < 0 ? rows : uint64_t(picture.storedRows);
  for (uint32_t stored = 0; stored < rows && stored < written; ++stored) {
    const uint32_t y = picture.height < 0 ? stored : rows - 1 - stored;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < picture.width; ++x) {
      const size_t i = size_t(y) * size_t(picture.width) + size_t(x);
      // Samples missing from the end read as 0.
      const uint32_t value = i < picture.samples.size() ? picture.samples[i] : 0;
      switch (picture.bitsPerPixel) {
        case 1:
          // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, shifted left by 5.
          row[size_t(x) / 8] |= uint8_t((value & 1) << (7 - x % 8));
          break;
        case 4:
          row[size_t(x) / 2] |= uint8_t((value & 15) << (x % 2 == 0 ? 4 : 0));
          break;
        case 8:
          row[size_t(x)] = uint8_t(value);
          break;
        case 24:
          row[size_t(x) * 3] = uint8_t(value);
          row[size_t(x) * 3 + 1] = uint8_t(value >> 8);
          row[size_t(x) * 3 + 2] = uint8_t(value >> 16);
          break;
        case 32:
          for (int b = 0; b < 4; ++b) row[size_t(x) * 4 + size_t(b)] = uint8_t(value >> (8 * b));
          break;
        default:  // other depths: rows of zeros of the right length
          break;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace bmptest
