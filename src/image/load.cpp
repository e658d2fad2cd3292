// Choosing a decoder by the name's last three characters, and the BMP file entry: the header gives
// the size, the graphics service decodes the pixels.
#include "image/load.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/jpeg.h"
#include "image/png/png.h"
#include "platform/graphics.h"

namespace {

inline constexpr size_t BMP_HEADER_SIZE = 54;
inline constexpr size_t EXTENSION_LENGTH = 3;

int32_t readI32(const uint8_t* bytes) {
  return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                 uint32_t(bytes[3]) << 24);
}

}  // namespace

Image* loadImage(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const size_t length = std::strlen(fileName);
  const size_t taken = length < EXTENSION_LENGTH ? length : EXTENSION_LENGTH;
  char extension[EXTENSION_LENGTH + 1] = {};
  for (size_t i = 0; i < taken; ++i) {
    const char c = fileName[length - taken + i];
    extension[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  if (std::strcmp(extension, "bmp") == 0) return loadBmp(fileName);
  if (std::strcmp(extension, "png") == 0) return loadPng(fileName);
  if (std::strcmp(extension, "jpg") == 0) return loadJpeg(fileName);
  return nullptr;
}

Image* loadBmp(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return nullptr;
  uint8_t header[BMP_HEADER_SIZE] = {};
  (void)std::fread(header, 1, sizeof header, file);
  std::fclose(file);

  Image* image = createImage(readI32(header + 18), readI32(header + 22));
  if (image == nullptr) return nullptr;
  // A refused or cut file still gives its image: what was not decoded stays MASK_COLOR.
  (void)decodeBmpInto(fileName, image);
  return image;
}
