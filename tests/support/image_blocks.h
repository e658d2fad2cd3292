// Image blocks made without the graphics service, for code that takes any Image: laid out as the
// service lays them out, with a pitch of the caller's choosing so that row padding can be watched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image_type/image.h"

namespace testsupport {

// Owns an image: every Image block comes from malloc and goes back with free, whoever made it
// (destroyImage is that free), so this serves the graphics service's, the loaders' and these.
struct FreeImage {
  void operator()(Image* image) const { std::free(image); }
};
using ImagePtr = std::unique_ptr<Image, FreeImage>;

// A width x height block with rows pitch bytes apart (at least width * 4); every word of the pixel
// area, row padding included, holds fill. Null when the block can't be had.
ImagePtr makeImageBlock(uint32_t width, uint32_t height, uint32_t pitch, uint32_t fill);

}  // namespace testsupport
