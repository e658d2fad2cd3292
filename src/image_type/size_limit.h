// The one limit on the size of the pictures the loaders make. A file of a few bytes can claim a
// picture of billions of pixels; every loader compares the claim with this limit as soon as it has
// read the picture's size, before it takes any memory of that size, and gives null beyond it.
//
// On the ground floor, header-only, so that every place that reads a picture's size from its header
// shares the one setting: the BMP decoder in the platform, the PNG decoder, the other loaders.
#pragma once

#include <cstdint>

// 2^27 pixels: 512 MiB as 32-bit words, room for a 100-megapixel photograph.
inline constexpr uint64_t IMAGE_SIZE_LIMIT = uint64_t{1} << 27;

// The game's own sprites and tiles are a few dozen pixels a side: a file in their place that claims
// more than 1024 x 1024 pixels (4 MiB as words) is no sprite, and is refused as one (loadSprite),
// while the limit above stays for every other picture.
inline constexpr uint64_t SPRITE_SIZE_LIMIT = uint64_t{1024} * 1024;

namespace image_size_limit_detail {
// The program's setting; the loaders run on the program's one thread.
inline uint64_t pixels = IMAGE_SIZE_LIMIT;
}  // namespace image_size_limit_detail

// The most pixels a loader makes a picture of, from now on for the whole program.
inline void setImageSizeLimit(uint64_t pixels) {
  image_size_limit_detail::pixels = pixels;
}

inline uint64_t imageSizeLimit() {
  return image_size_limit_detail::pixels;
}

// Whether a picture of width x height pixels is within the limit. Both are the 32-bit values of a
// header, so their product can't wrap in 64 bits.
inline bool imageSizeAllowed(uint32_t width, uint32_t height) {
  return uint64_t{width} * uint64_t{height} <= imageSizeLimit();
}
