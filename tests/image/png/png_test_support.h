// What the decoder tests share: a decode that keeps the failure reason, and pixel access.
#pragma once

#include "image/png/png.h"
#include "image/png/png_decoder.h"
#include "image_type/size_limit.h"
#include "support/image_blocks.h"
#include "support/png_writer.h"

namespace pngtest {

using testsupport::ImagePtr;

struct Decoded {
  ImagePtr image;
  PngFailure failure;
};

// The whole decode, as decodePng runs it, keeping why it failed.
inline Decoded decode(const Bytes& file) {
  PngDecoder decoder{};
  Image* image = pngDecodeWith(&decoder, file.data(), static_cast<int32_t>(file.size()));
  const PngFailure failure = decoder.failure;
  pngRelease(&decoder);
  return {ImagePtr(image), failure};
}

// The loaders' size limit set for one test and put back after it.
class SizeLimitFor {
 public:
  explicit SizeLimitFor(uint64_t pixels) : before_(imageSizeLimit()) { setImageSizeLimit(pixels); }
  ~SizeLimitFor() { setImageSizeLimit(before_); }
  SizeLimitFor(const SizeLimitFor&) = delete;
  SizeLimitFor& operator=(const SizeLimitFor&) = delete;

 private:
  uint64_t before_;
};

inline uint32_t pixel(const Image* image, uint32_t x, uint32_t y) {
  return imageRow(image, y)[x];
}

}  // namespace pngtest
