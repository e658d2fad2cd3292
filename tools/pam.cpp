/*
 * Writes a picture as PAM: a text header, then the pixels, turned row by row from packed 32-bit
 * words into R, G, B, A bytes, gathered in a small buffer and written a batch at a time.
 */
#include "pam.h"

namespace {

constexpr uint32_t PIXELS_PER_WRITE = 4096;

}  // namespace

// The bytes go out through a buffer of a fixed size, whatever the width: a picture's row can be
// gigabytes wide.
bool writePam(std::FILE* out, const uint32_t* firstRow, uint32_t width, uint32_t height,
              size_t pitch) {
  if (std::fprintf(out,
                   "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                   width, height) < 0) {
    return false;
  }
  unsigned char bytes[PIXELS_PER_WRITE * 4];
  const auto* rows = reinterpret_cast<const unsigned char*>(firstRow);
  for (uint32_t y = 0; y < height; ++y) {
    // pitch counts bytes, so the step is taken on a byte pointer, and in size_t because y * pitch
    // can pass 32 bits.
    const auto* pixels = reinterpret_cast<const uint32_t*>(rows + size_t{y} * pitch);
    for (uint32_t first = 0; first < width; first += PIXELS_PER_WRITE) {
      // A row 10000 pixels wide goes out as 4096, 4096 and 1808.
      const uint32_t count = width - first < PIXELS_PER_WRITE ? width - first : PIXELS_PER_WRITE;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pixel = pixels[first + i];
        bytes[4 * i] = static_cast<unsigned char>(pixel >> 16);
        bytes[4 * i + 1] = static_cast<unsigned char>(pixel >> 8);
        bytes[4 * i + 2] = static_cast<unsigned char>(pixel);
        bytes[4 * i + 3] = static_cast<unsigned char>(pixel >> 24);
      }
      const size_t size = size_t{count} * 4;
      if (std::fwrite(bytes, 1, size, out) != size) return false;
    }
  }
  return true;
}
