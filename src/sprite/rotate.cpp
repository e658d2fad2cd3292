#include "sprite/rotate.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sprite/matrix4.h"

namespace {

// The walk over the source that a turn's matrix describes.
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

// Rebuilt from the identity on every call; static only so that a call obtains no memory.
Matrix4 turnMatrix;

// Adding 1.5 * 2^52 pushes every fraction bit of a double of magnitude below 2^51 out of the
// mantissa, so the sum is rounded in the current rounding mode, ties to even by default, exactly
// as std::nearbyint rounds, and its low 32 bits hold the whole number in two's complement. It is
// a plain add the compiler can keep in vector registers, where a call to nearbyint per pixel
// would not be.
constexpr double ROUNDING_BIAS = 6755399441055744.0;

inline uint32_t roundedLowBits(double position) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(position + ROUNDING_BIAS));
}

// For images of any size: the source index nearest to position, or one of at least limit when
// position falls outside [0, limit). The clamp to [-1, limit] cannot carry a position across a
// bound, since -1 (as 0xFFFFFFFF) and limit both lie outside, and it keeps a far position from
// wrapping into range in 32 bits.
inline uint32_t clampedIndex(double position, double limit) {
  return roundedLowBits(std::min(std::max(position, -1.0), limit));
}

// With no side above 2^28, every position lies within (-2^30, 2^30): its rounded low 32 bits are
// below the side when it is inside and at least 2^31 when it is negative, so no clamp is needed.
constexpr uint32_t SMALL_SIDE = 1u << 28;

// Positions are worked out for a run of pixels first and fetched afterwards, so the arithmetic of
// a run stays one plain loop the compiler can keep in vector registers.
constexpr uint32_t RUN = 64;

// The common case: 4-byte pixels, no side above SMALL_SIDE and a source of at most 2^31 - 1
// words, so each source pixel is one 32-bit index. The destination is filled in strips of RUN
// columns, all rows of a strip at a time, so the column products x * bx and x * by, which do not
// depend on the row, are formed once per strip.
void turnStripOfWords(const Walk& walk, const uint32_t* sourceWords, uint32_t sourcePitchWords,
                      uint32_t* destinationWords, uint32_t destinationPitchWords,
                      uint32_t stripStart, uint32_t stripWidth, uint32_t rows) {
  double columnX[RUN];
  double columnY[RUN];
  for (uint32_t k = 0; k < stripWidth; ++k) {
    const double x = static_cast<int32_t>(stripStart + k);
    columnX[k] = x * walk.bx;
    columnY[k] = x * walk.by;
  }
  uint32_t index[RUN];
  uint32_t keep[RUN];
  for (uint32_t y = 0; y < rows; ++y) {
    const RowStart start = rowStart(walk, y);
    const double rowX = start.x;
    const double rowY = start.y;
    for (uint32_t k = 0; k < stripWidth; ++k) {
      const uint32_t sx = roundedLowBits(columnX[k] + rowX);
      const uint32_t sy = roundedLowBits(columnY[k] + rowY);
      const bool inside = (sx < walk.width) & (sy < walk.height);
      keep[k] = inside ? ~0u : 0u;
      index[k] = inside ? sy * sourcePitchWords + sx : 0u;
    }
    // Where the sprite's edge crosses a row changes from row to row, so a branch there would be
    // mispredicted on every row: word 0 is fetched for the outside positions too, and the mask
    // colour put in its place afterwards.
    uint32_t* out = destinationWords + size_t{y} * destinationPitchWords + stripStart;
    for (uint32_t k = 0; k < stripWidth; ++k) out[k] = sourceWords[index[k]];
    for (uint32_t k = 0; k < stripWidth; ++k) {
      out[k] = (out[k] & keep[k]) | (MASK_COLOR & ~keep[k]);
    }
  }
}

// Any other layout or size: pixels addressed by byte, pitch and bytes per pixel.
void turnRowOfBytes(const Walk& walk, uint32_t y, const uint8_t* sourceBytes, size_t sourcePitch,
                    size_t sourceStep, uint8_t* out, size_t destinationStep, uint32_t columns) {
  const RowStart start = rowStart(walk, y);
  const double widthLimit = walk.width;
  const double heightLimit = walk.height;
  for (uint32_t x = 0; x < columns; ++x) {
    const uint32_t sx = clampedIndex(x * walk.bx + static_cast<double>(start.x), widthLimit);
    const uint32_t sy = clampedIndex(x * walk.by + static_cast<double>(start.y), heightLimit);
    uint32_t word = MASK_COLOR;
    if (sx < walk.width && sy < walk.height) {
      std::memcpy(&word, sourceBytes + sy * sourcePitch + sx * sourceStep, 4);
    }
    std::memcpy(out + x * destinationStep, &word, 4);
  }
}

bool holdsWordPixels(const Image* image) {
  return image->bytesPerPixel == 4 && image->pitch % 4 == 0 && image->width <= SMALL_SIDE &&
         image->height <= SMALL_SIDE;
}

}  // namespace

void rotateSprite(Image* destination, const Image* source, int32_t heading) {
  if (destination == nullptr || source == nullptr || destination == source) return;
  // Every pixel is moved as one 32-bit word; a smaller pixel could not hold it.
  if (destination->bytesPerPixel < 4 || source->bytesPerPixel < 4) return;

  // The centre of the turn is the destination's, though the loops run over the source.
  const auto cx = static_cast<int32_t>(destination->width / 2);
  const auto cy = static_cast<int32_t>(destination->height / 2);
  setIdentity(turnMatrix);
  translate(turnMatrix, cx, cy, 0);
  rotate(turnMatrix, 0, 0, heading);
  translate(turnMatrix, -cx, -cy, 0);

  const Vector3 translation = getTranslation(turnMatrix);
  const Vector3 rowStep = getYAxis(turnMatrix);
  const Vector3 columnStep = getXAxis(turnMatrix);
  Walk walk{};
  walk.ax = rowStep.x;
  walk.ay = rowStep.y;
  walk.bx = columnStep.x;
  walk.by = columnStep.y;
  walk.tx = std::nearbyint(static_cast<double>(translation.x));
  walk.ty = std::nearbyint(static_cast<double>(translation.y));
  walk.width = source->width;
  walk.height = source->height;
  // A destination smaller than the source breaks the caller's contract; it is clipped rather than
  // overrun.
  const uint32_t columns = std::min(source->width, destination->width);
  const uint32_t rows = std::min(source->height, destination->height);

  const auto* sourceBytes = reinterpret_cast<const uint8_t*>(source) + IMAGE_HEADER_SIZE;
  auto* destinationBytes = reinterpret_cast<uint8_t*>(destination) + IMAGE_HEADER_SIZE;
  const bool wordPixels = holdsWordPixels(source) && holdsWordPixels(destination) &&
                          uint64_t{source->height} * (source->pitch / 4) <= INT32_MAX;
  if (wordPixels) {
    for (uint32_t stripStart = 0; stripStart < columns; stripStart += RUN) {
      turnStripOfWords(walk, reinterpret_cast<const uint32_t*>(sourceBytes), source->pitch / 4,
                       reinterpret_cast<uint32_t*>(destinationBytes), destination->pitch / 4,
                       stripStart, std::min(RUN, columns - stripStart), rows);
    }
    return;
  }
  for (uint32_t y = 0; y < rows; ++y) {
    turnRowOfBytes(walk, y, sourceBytes, source->pitch, static_cast<size_t>(source->bytesPerPixel),
                   destinationBytes + size_t{y} * destination->pitch,
                   static_cast<size_t>(destination->bytesPerPixel), columns);
  }
}
