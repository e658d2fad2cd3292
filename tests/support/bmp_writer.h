// BMP files built in code for the tests: every header field the decoder reads can be set, so a
// fixture shows exactly the case it is about.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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

inline void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
inline void putU32(std::vector<uint8_t>& out, uint32_t value) {
  putU16(out, value & 0xFFFFu);
  putU16(out, value >> 16);
}

inline uint64_t storedRowBytes(int32_t width, int bits) {
  return (uint64_t(width < 0 ? 0 : width) * uint64_t(bits) + 31) / 32 * 4;
}

inline std::vector<uint8_t> writeBmp(const BmpPicture& picture) {
  const uint32_t rows = uint32_t(picture.height < 0 ? -int64_t{picture.height} : picture.height);
  const uint64_t rowBytes = storedRowBytes(picture.width, picture.bitsPerPixel);
  const uint32_t offset = picture.pixelOffset >= 0
                              ? uint32_t(picture.pixelOffset)
                              : uint32_t(54 + 4 * picture.palette.size() + picture.gap.size());
  std::vector<uint8_t> out;
  out.push_back(uint8_t(picture.signature[0]));
  out.push_back(uint8_t(picture.signature[1]));
  putU32(out, uint32_t(offset + rowBytes * rows));
  putU32(out, 0);
  putU32(out, offset);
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
  out.resize(offset, 0);  // an offset inside the header or palette cuts them, which is the point

  const uint64_t written = picture.storedRows < 0 ? rows : uint64_t(picture.storedRows);
  for (uint32_t stored = 0; stored < rows && stored < written; ++stored) {
    const uint32_t y = picture.height < 0 ? stored : rows - 1 - stored;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < picture.width; ++x) {
      const size_t i = size_t(y) * size_t(picture.width) + size_t(x);
      const uint32_t value = i < picture.samples.size() ? picture.samples[i] : 0;
      switch (picture.bitsPerPixel) {
        case 1:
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

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace bmptest
