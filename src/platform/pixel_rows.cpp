// Row conversions between the loaders' sample layouts and the screen's 0xAARRGGBB words. The
// 24 -> 32 path carries every JPEG scanline, so it is written for speed.
#include <cstdint>
#include <cstring>

#include "platform/graphics.h"

namespace {

inline uint32_t load32(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

inline void store32(uint8_t* bytes, uint32_t word) {
  std::memcpy(bytes, &word, 4);
}

// Blue, green, red in memory: the low three bytes of the screen's little-endian word already.
void bgr24ToWords(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = source + 3 * i;
    const uint32_t word = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    store32(destination + 4 * i, word);
  }
}

void rgb24ToWords(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = source + 3 * i;
    const uint32_t word = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    store32(destination + 4 * i, word);
  }
}

// A 24-bit destination is always blue, green, red: the screen's own byte order.
void wordsToBgr24(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t word = load32(source + 4 * i);
    destination[3 * i] = uint8_t(word);
    destination[3 * i + 1] = uint8_t(word >> 8);
    destination[3 * i + 2] = uint8_t(word >> 16);
  }
}

void swap24(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t first = source[3 * i];
    const uint8_t middle = source[3 * i + 1];
    const uint8_t last = source[3 * i + 2];
    destination[3 * i] = last;
    destination[3 * i + 1] = middle;
    destination[3 * i + 2] = first;
  }
}

}  // namespace

int convertPixelRow(const uint8_t* source, int sourceBits, uint8_t* destination,
                    int destinationBits, int pixelCount, bool sourceRgbOrder) {
  const bool known =
      (sourceBits == 24 || sourceBits == 32) && (destinationBits == 24 || destinationBits == 32);
  if (!known) return 1;
  if (pixelCount <= 0 || source == nullptr || destination == nullptr) return 0;
  const size_t count = size_t(pixelCount);
  if (sourceBits == 24 && destinationBits == 32) {
    if (sourceRgbOrder) {
      rgb24ToWords(source, destination, pixelCount);
    } else {
      bgr24ToWords(source, destination, pixelCount);
    }
  } else if (sourceBits == 32 && destinationBits == 32) {
    std::memmove(destination, source, count * 4);
  } else if (sourceBits == 32) {
    wordsToBgr24(source, destination, pixelCount);
  } else if (sourceRgbOrder) {
    swap24(source, destination, pixelCount);
  } else {
    std::memmove(destination, source, count * 3);
  }
  return 0;
}
