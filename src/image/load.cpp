// Choosing a decoder by the name's last three characters, and the BMP file entry: the header gives
// the size, the graphics service decodes the pixels.
#include "image/load.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/jpeg.h"
#include "image/png/png.h"
#include "image/size_limit.h"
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
  const size_t headerRead = std::fread(header, 1, sizeof header, file);

  // The size is all that is looked at here; the decoder checks the rest. A size of 0 or below,
  // a top-down file's negative height included, has no image.
  const int32_t width = readI32(header + 18);
  const int32_t height = readI32(header + 22);
  Image* image = nullptr;
  if (width > 0 && height > 0 && imageSizeAllowed(uint32_t(width), uint32_t(height))) {
    image = createImageUnfilled(width, height);
  }
  // A refused or cut file still gives its image: what was not decoded is MASK_COLOR.
  if (image != nullptr) (void)decodeBmpStream(file, header, headerRead, image);
  std::fclose(file);
  return image;
}
