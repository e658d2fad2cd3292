// Making and releasing Image blocks. Blocks come from malloc and go back with free, whoever made
// them: the PNG decoder builds its own blocks the same way and they are released here too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/graphics.h"
#include "platform/screen_state.h"

static_assert(platform::SCREEN_BYTES_PER_PIXEL == IMAGE_BYTES_PER_PIXEL,
              "images are made in the screen's format, to be drawn onto it as they are");

int screenBytesPerPixel() {
  return platform::SCREEN_BYTES_PER_PIXEL;
}

namespace {

// The block of a new image with its header written; the pixel area is as malloc leaves it.
Image* allocateImage(int32_t width, int32_t height) {
  if (!platform::sharedScreen().open || width <= 0 || height <= 0) return nullptr;
  const int32_t bytesPerPixel = screenBytesPerPixel();

  // In 64 bits a positive int32 width times 4 plus 15 cannot wrap. A row or a block beyond the
  // 32-bit range is refused, never cut short: no picture this program handles comes near it, and
  // the fill would otherwise touch gigabytes for a header that merely claims them.
  const uint64_t pitch = (uint64_t(width) * uint64_t(bytesPerPixel) + 15u) & ~uint64_t{15};
  if (pitch > std::numeric_limits<uint32_t>::max()) return nullptr;
  const uint64_t pixelBytes = pitch * uint64_t(height);  // < 2^63: both factors below 2^32
  if (pixelBytes > std::numeric_limits<uint32_t>::max() - IMAGE_HEADER_SIZE) return nullptr;

  auto* image = static_cast<Image*>(std::malloc(IMAGE_HEADER_SIZE + size_t(pixelBytes)));
  if (image == nullptr) return nullptr;
  initImageHeader(image, uint32_t(width), uint32_t(height), uint32_t(pitch));
  return image;
}

void fillWords(uint32_t* words, size_t count) {
  std::fill(words, words + count, MASK_COLOR);
}

}  // namespace

Image* createImage(int32_t width, int32_t height) {
  Image* image = allocateImage(width, height);
  if (image == nullptr) return nullptr;
  fillWords(imageRow(image, 0), size_t(image->height) * (image->pitch / 4));
  return image;
}

Image* createImageUnfilled(int32_t width, int32_t height) {
  Image* image = allocateImage(width, height);
  if (image == nullptr) return nullptr;
  // The sizes from the arguments, not the header, which the padding's words could alias.
  const size_t padding = image->pitch / 4 - size_t(width);
  if (padding != 0) {
    for (int32_t y = 0; y < height; ++y) fillWords(imageRow(image, uint32_t(y)) + width, padding);
  }
  return image;
}

void destroyImage(Image* image) {
  std::free(image);
}
