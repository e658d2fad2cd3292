// The walk over a source picture that a turn's matrix describes, shared by the rotation's
// variants: each one visits the same positions with the same IEEE operations in the same order.
#pragma once

#include <cstdint>

struct Walk {
  double ax;  // step of the source position per destination row
  double ay;
  double bx;  // step per destination column
  double by;
  double tx;  // the whole-pixel translation
  double ty;
  uint32_t width;  // the source's size
  uint32_t height;
};

// Where row y starts in the source, rounded to single precision; the columns step on from there
// in double. The floats are kept as floats, not widened in place, so that no optimizer can pair
// the two narrowing conversions away.
struct RowStart {
  float x;
  float y;
};

inline RowStart rowStart(const Walk& walk, uint32_t y) {
  return {static_cast<float>(static_cast<double>(y) * walk.ax + walk.tx),
          static_cast<float>(static_cast<double>(y) * walk.ay + walk.ty)};
}
