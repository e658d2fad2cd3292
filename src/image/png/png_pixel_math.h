// The small arithmetic that the whole-scanline loops and the byte-at-a-time steps of the pixel
// stage share, so that both read the same definition.
#pragma once

#include <cstdint>
#include <cstdlib>

// One colour word, 0xAARRGGBB.
inline uint32_t pngColour(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

// The Paeth predictor of the PNG standard: of left, up and upper-left, the one nearest to
// left + up - upperLeft, ties going to left, then up.
inline uint8_t pngPaeth(int left, int up, int upperLeft) {
  const int pa = std::abs(up - upperLeft);             // |p - left|
  const int pb = std::abs(left - upperLeft);           // |p - up|
  const int pc = std::abs(left + up - 2 * upperLeft);  // |p - upper-left|
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  if (pb <= pc) return static_cast<uint8_t>(up);
  return static_cast<uint8_t>(upperLeft);
}
