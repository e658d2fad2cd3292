// The one picture type of the program: a single heap block holding a 32-byte header and then the
// pixel rows, exchanged as it is between the game, the loaders and the graphics service. The
// ground floor of the program: everything that makes or reads pictures stands on it, and it
// includes nothing of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint32_t IMAGE_TAG = 7;
inline constexpr size_t IMAGE_HEADER_SIZE = 32;
inline constexpr int32_t IMAGE_BYTES_PER_PIXEL = 4;

// Where there is no picture. Transparent drawing skips any pixel whose low 24 bits match it.
inline constexpr uint32_t MASK_COLOR = 0xFFFF00FFu;
inline constexpr uint32_t MASK_RGB = 0x00FF00FFu;

// The header at the start of the block; the rows follow it directly, `pitch` bytes apart, each
// pixel one little-endian 0xAARRGGBB word. Images are made by createImage or a loader and released
// with destroyImage; a null pointer is the failed image.
struct Image {
  uint32_t type;          // IMAGE_TAG
  int32_t bytesPerPixel;  // 4 for every image of this program
  uint32_t width;
  uint32_t height;
  uint32_t pitch;  // bytes from one row to the next; at least width * bytesPerPixel
  uint8_t reserved[12];
};
static_assert(sizeof(Image) == IMAGE_HEADER_SIZE, "the header is part of a fixed file-like layout");

// Writes the header of a block about to hold a width x height picture with rows pitch bytes apart;
// whoever makes a block has worked out and checked the pitch for its own rounding.
inline void initImageHeader(Image* image, uint32_t width, uint32_t height, uint32_t pitch) {
  image->type = IMAGE_TAG;
  image->bytesPerPixel = IMAGE_BYTES_PER_PIXEL;
  image->width = width;
  image->height = height;
  image->pitch = pitch;
  std::memset(image->reserved, 0, sizeof image->reserved);
}

// Row y of an image. Rows are always stepped by the stored pitch: createImage and the PNG decoder
// round rows differently.
inline uint32_t* imageRow(Image* image, uint32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(image) + IMAGE_HEADER_SIZE +
                                     size_t{y} * image->pitch);
}
inline const uint32_t* imageRow(const Image* image, uint32_t y) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(image) +
                                           IMAGE_HEADER_SIZE + size_t{y} * image->pitch);
}
