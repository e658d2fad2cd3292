/*
 * Puts header and rows in one malloc block and fills height * (pitch / 4) words in one run, so row
 * padding gets fill too.
 */
#include "support/image_blocks.h"

namespace testsupport {

ImagePtr makeImageBlock(uint32_t width, uint32_t height, uint32_t pitch, uint32_t fill) {
  ImagePtr image(static_cast<Image*>(std::malloc(IMAGE_HEADER_SIZE + size_t{height} * pitch)));
  if (image == nullptr) return image;
  initImageHeader(image.get(), width, height, pitch);
  uint32_t* words = imageRow(image.get(), 0);
  for (size_t k = 0; k < size_t{height} * (pitch / 4); ++k) words[k] = fill;
  return image;
}

}  // namespace testsupport
