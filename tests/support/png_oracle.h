// libpng as the oracle of the PNG decoder, for the suite test and the benchmark (which also times
// it against ours): a PNG in memory read with the same meaning as our decoder gives it (palette
// and low depths expanded, 16 bits cut to the high byte, tRNS as alpha, grey as RGB, no gamma), in
// our word order, 0xAARRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pngtest {

// libpng's picture: rows of width words, one after the other without padding, in one block from
// malloc that goes with the record.
struct LibpngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t* pixels = nullptr;

  LibpngPicture() = default;
  ~LibpngPicture();
  LibpngPicture(const LibpngPicture&) = delete;
  LibpngPicture& operator=(const LibpngPicture&) = delete;

  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
  const uint32_t* row(uint32_t y) const { return pixels + size_t{y} * width; }
};

// One decode of the file's size bytes with libpng's row API into picture (whose earlier pixels
// are released); false, with no pixels, when libpng refuses the file.
bool decodeWithLibpng(const uint8_t* file, size_t size, LibpngPicture& picture);

}  // namespace pngtest
