// The 24 -> 32 row conversions behind convertPixelRow, one set per kind of processor, so that the
// tests can hold every variant this machine can run to the portable one.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

using Row24To32 = void (*)(const uint8_t* source, uint8_t* destination, int pixelCount);

struct Rows24To32 {
  const char* name;
  Row24To32 rgb;  // red first in the source
  Row24To32 bgr;  // blue first
};

// The fastest first; the portable variant last, always present.
const std::vector<Rows24To32>& rows24To32Variants();

}  // namespace platform
