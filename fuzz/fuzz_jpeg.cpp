// loadJpeg on any bytes. The loader reads files, so each input is written to a temporary file of
// this process first. Whatever the bytes, the loader must return (an image or null) without a fault
// or a leak; libjpeg's own messages on stderr are expected.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/jpeg.h"
#include "image_type/size_limit.h"
#include "platform/graphics.h"
#include "support/fuzz_input.h"

namespace {

// A frame header may declare up to 65500 x 65500 pixels in a few bytes, and libjpeg makes up the
// rows of a file that ends early: every input that claims a picture within the loaders' size limit
// pays for all of its pixels. Under the sanitizers a million pixels cost 5 to 9 ms, and the fuzzer
// soon finds such claims and then spends most of its time on them. Here the limit is 64 x 64,
// still many blocks of every sampling libjpeg takes; claims beyond it are still tried, and refused
// after the header.
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) std::abort();
  setImageSizeLimit(MAX_PIXELS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image* image = loadJpeg(testsupport::writeFuzzInput(data, size, ".jpg"));
  if (image != nullptr) {
    if (image->width == 0 || image->height == 0 || image->pitch < image->width * 4) std::abort();
    if (uint64_t{image->width} * image->height > MAX_PIXELS) std::abort();
    // The padding of every row, up to the block's last word, is left as createImage filled it.
    if (!testsupport::paddingIsMaskColour(image)) std::abort();
  }
  destroyImage(image);
  return 0;
}
