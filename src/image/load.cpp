// Choosing a decoder by the name's last three characters, and the BMP file entry: the file is
// opened here, the graphics service reads its header, makes the image and decodes the pixels.
#include "image/load.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/jpeg.h"
#include "image/png/png.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"

namespace {

inline constexpr size_t EXTENSION_LENGTH = 3;

enum class Format { NONE, BMP, PNG, JPEG };

Format formatOfName(const char* fileName) {
  const size_t length = std::strlen(fileName);
  const size_t taken = length < EXTENSION_LENGTH ? length : EXTENSION_LENGTH;
  char extension[EXTENSION_LENGTH + 1] = {};
  for (size_t i = 0; i < taken; ++i) {
    const char c = fileName[length - taken + i];
    extension[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  if (std::strcmp(extension, "bmp") == 0) return Format::BMP;
  if (std::strcmp(extension, "png") == 0) return Format::PNG;
  if (std::strcmp(extension, "jpg") == 0) return Format::JPEG;
  return Format::NONE;
}

// A PNG file of 2 GiB or more can't be described by the decoder's 32-bit length.
Image* decodePngFile(int fd) {
  const platform::WholeFile file = platform::readWholeDescriptor(fd, INT32_MAX);
  Image* image = file.result == platform::FileRead::Whole
                     ? decodePng(file.bytes, static_cast<int32_t>(file.size))
                     : nullptr;
  std::free(file.bytes);
  return image;
}

// The picture in the open plain file fd, which is closed here.
Image* decodePlainFile(int fd, Format format) {
  if (format == Format::PNG) {
    Image* image = decodePngFile(fd);
    close(fd);
    return image;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  Image* image = format == Format::BMP ? decodeBmpFile(file) : loadJpegFile(file);
  std::fclose(file);
  return image;
}

}  // namespace

Image* loadImage(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  switch (formatOfName(fileName)) {
    case Format::BMP:
      return loadBmp(fileName);
    case Format::PNG:
      return loadPng(fileName);
    case Format::JPEG:
      return loadJpeg(fileName);
    case Format::NONE:
      break;
  }
  return nullptr;
}

Image* loadSprite(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const Format format = formatOfName(fileName);
  if (format == Format::NONE) return nullptr;
  // The descriptor that was checked is the one read: nothing can be put in the file's place
  // between the two.
  const platform::PlainFile plain = platform::openPlainFile(fileName);
  if (plain.result == platform::FileRead::NotPlain) {
    const std::string line = std::string("oklopnik: ") + fileName + ": is not a plain file\n";
    platform::consoleWrite(line.c_str());
  }
  if (plain.result != platform::FileRead::Whole) return nullptr;
  // The loaders all read the one limit: a sprite's holds for its own load, and never raises it.
  const uint64_t limit = imageSizeLimit();
  setImageSizeLimit(std::min(limit, SPRITE_SIZE_LIMIT));
  Image* image = decodePlainFile(plain.fd, format);
  setImageSizeLimit(limit);
  return image;
}

Image* loadBmp(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return nullptr;
  Image* image = decodeBmpFile(file);
  std::fclose(file);
  return image;
}
