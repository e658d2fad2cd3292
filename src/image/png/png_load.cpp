// The entry points: the file is read whole, then decoded from memory.
#include <cstdint>
#include <cstdlib>

#include "image/png/png.h"

#include "image/png/png_decoder.h"
#include "platform/files.h"

namespace {

// Anything of 48 bytes or fewer is refused without being looked at.
constexpr int32_t SMALLEST_PNG = 49;

}  // namespace

Image* loadPng(const char* fileName) {
  // A file of 2 GiB or more can't be described by the decoder's 32-bit length, so it is refused
  // whole rather than read in part.
  const platform::WholeFile file = platform::readWholeFile(fileName, INT32_MAX);
  if (file.result != platform::FileRead::Whole) return nullptr;
  Image* picture = decodePng(file.bytes, static_cast<int32_t>(file.size));
  std::free(file.bytes);
  return picture;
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
