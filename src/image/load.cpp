// Choosing a decoder by the name's last three characters, and the BMP file entry: the file is
// opened here, the graphics service reads its header, makes the image and decodes the pixels.
#include "image/load.h"

#include <cstdio>
#include <cstring>

#include "image/jpeg.h"
#include "image/png/png.h"
#include "platform/graphics.h"

namespace {

inline constexpr size_t EXTENSION_LENGTH = 3;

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
  Image* image = decodeBmpFile(file);
  std::fclose(file);
  return image;
}
