// loadImage on any bytes named as a BMP file. The loader reads files, so each input is written to
// a temporary file of this process first. Whatever the bytes, the result is an image of the
// header's size within the size limit or null, without a fault or a leak, and nothing is written
// into row padding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/load.h"
#include "image_type/size_limit.h"
#include "platform/graphics.h"
#include "support/fuzz_input.h"

namespace {

int32_t headerInt(const uint8_t* data, size_t size, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t(at + i < size ? data[at + i] : 0) << (8 * i);
  return int32_t(value);
}

// A header may claim a picture of up to 4 GiB in a few bytes, and every input that claims one
// within the loaders' size limit pays for all of its pixels. Under the sanitizers and the
// fuzzer's comparison hooks every pixel costs some 6 ns, in the row loops and the fill of what the
// file did not give, and the fuzzer soon finds such claims and then spends most of its time on
// them. Here the limit is 64 x 64, which every row layout and every branch of the decoder fits in
// many times over: at 128 x 128 the pixels were half of an input's time. Claims beyond it are still
// tried, and refused from the header.
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) std::abort();
  setImageSizeLimit(MAX_PIXELS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t width = headerInt(data, size, 18);
  const int32_t height = headerInt(data, size, 22);
  Image* image = loadImage(testsupport::writeFuzzInput(data, size, ".bmp"));
  if (image != nullptr) {
    if (image->width != uint32_t(width) || image->height != uint32_t(height)) std::abort();
    if (uint64_t{image->width} * image->height > MAX_PIXELS) std::abort();
    if (!testsupport::paddingIsMaskColour(image)) std::abort();
  }
  destroyImage(image);
  return 0;
}
