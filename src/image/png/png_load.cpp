// The entry points: the file is read whole, then decoded from memory.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "image/png/png.h"

#include "image/png/png_decoder.h"

namespace {

// Anything of 48 bytes or fewer is refused without being looked at.
constexpr int32_t SMALLEST_PNG = 49;

}  // namespace

Image* loadPng(const char* fileName) {
  int32_t size = 0;
  uint8_t* bytes = readWholeFile(fileName, &size);
  if (bytes == nullptr) return nullptr;
  Image* picture = decodePng(bytes, size);
  std::free(bytes);
  return picture;
}

uint8_t* readWholeFile(const char* fileName, int32_t* size) {
  *size = 0;
  if (fileName == nullptr) return nullptr;
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return nullptr;
  uint8_t* bytes = nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // A file of 2 GiB or more can't be described by the 32-bit size, so it is refused whole rather
  // than read in part.
  if (length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(length)));
    if (bytes != nullptr &&
        std::fread(bytes, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
      std::free(bytes);
      bytes = nullptr;
    }
  }
  std::fclose(file);
  if (bytes != nullptr) *size = static_cast<int32_t>(length);
  return bytes;
}

Image* pngDecodeWith(PngDecoder* decoder, const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length < SMALLEST_PNG) {
    pngFail(decoder, PngFailure::NoInput);
    return nullptr;
  }
  decoder->fileBytes = bytes;
  decoder->fileSize = static_cast<uint32_t>(length);
  decoder->initialised = 0xFFFFFFFFu;
  pngParse(decoder);
  return pngDecodePixels(decoder);
}

Image* decodePng(const uint8_t* bytes, int32_t length) {
  PngDecoder decoder{};
  Image* picture = pngDecodeWith(&decoder, bytes, length);
  pngRelease(&decoder);
  return picture;
}
