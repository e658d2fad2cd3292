// Any bytes as a PNG file. A picture, when there is one, must be whole: its header agrees with
// itself and every row can be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "image/png/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  Image* picture = decodePng(data, static_cast<int32_t>(size));
  if (picture != nullptr) {
    if (picture->type != IMAGE_TAG || picture->bytesPerPixel != 4 ||
        picture->pitch != ((picture->width * 4 + 31) & ~31u)) {
      std::abort();
    }
    // Reading the last word of every row lets the address sanitizer check the block's extent.
    uint32_t sum = 0;
    for (uint32_t y = 0; y < picture->height; ++y)
      sum += imageRow(picture, y)[picture->pitch / 4 - 1];
    volatile uint32_t sink = sum;
    (void)sink;
    std::free(picture);
  }
  return 0;
}
