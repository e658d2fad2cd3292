#include "sprite/rotate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sprite/matrix4.h"

namespace {

// Rebuilt from the identity on every call; static only so that a call obtains no memory.
Matrix4 turnMatrix;

// Sample positions are worked out for a run of pixels first and fetched afterwards, so the
// arithmetic of a run stays a plain loop the compiler can keep in vector registers.
constexpr uint32_t RUN = 64;

// Adding 1.5 * 2^52 pushes every fraction bit of a double of magnitude below 2^51 out of the
// mantissa, rounding it in the current rounding mode, ties to even by default, just as
// std::nearbyint does; the low 32 bits of the sum are then the integer in two's complement.
constexpr double ROUNDING_BIAS = 6755399441055744.0;

// The source index nearest to position, or an index of at least limit when position falls
// outside [0, limit). Clamping first to [-1, limit] keeps the magnitude small enough for the bias
// and cannot move a position across a bound: -1 and limit are both outside.
inline uint32_t sampleIndex(double position, double limit) {
  const double clamped = std::min(std::max(position, -1.0), limit);
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(clamped + ROUNDING_BIAS));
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
  const double tx = std::nearbyint(static_cast<double>(translation.x));
  const double ty = std::nearbyint(static_cast<double>(translation.y));
  const Vector3 rowStep = getYAxis(turnMatrix);
  const Vector3 columnStep = getXAxis(turnMatrix);
  const double ax = rowStep.x;
  const double ay = rowStep.y;
  const double bx = columnStep.x;
  const double by = columnStep.y;

  const uint32_t sourceWidth = source->width;
  const uint32_t sourceHeight = source->height;
  const double widthLimit = sourceWidth;
  const double heightLimit = sourceHeight;
  // A destination smaller than the source breaks the caller's contract; it is clipped rather than
  // overrun.
  const uint32_t columns = std::min(sourceWidth, destination->width);
  const uint32_t rows = std::min(sourceHeight, destination->height);

  const auto* sourceBytes = reinterpret_cast<const uint8_t*>(source) + IMAGE_HEADER_SIZE;
  const size_t sourcePitch = source->pitch;
  const auto sourceStep = static_cast<size_t>(source->bytesPerPixel);
  auto* destinationBytes = reinterpret_cast<uint8_t*>(destination) + IMAGE_HEADER_SIZE;
  const size_t destinationPitch = destination->pitch;
  const auto destinationStep = static_cast<size_t>(destination->bytesPerPixel);

  uint32_t sampleX[RUN];
  uint32_t sampleY[RUN];
  for (uint32_t y = 0; y < rows; ++y) {
    // Each row starts from a single-precision position; the columns step on from there in double.
    const double rowX = static_cast<float>(static_cast<double>(y) * ax + tx);
    const double rowY = static_cast<float>(static_cast<double>(y) * ay + ty);
    uint8_t* out = destinationBytes + size_t{y} * destinationPitch;
    for (uint32_t runStart = 0; runStart < columns; runStart += RUN) {
      const uint32_t runLength = std::min(RUN, columns - runStart);
      for (uint32_t k = 0; k < runLength; ++k) {
        const double x = static_cast<double>(runStart + k);
        sampleX[k] = sampleIndex(x * bx + rowX, widthLimit);
        sampleY[k] = sampleIndex(x * by + rowY, heightLimit);
      }
      for (uint32_t k = 0; k < runLength; ++k) {
        uint32_t word = MASK_COLOR;
        if (sampleX[k] < sourceWidth && sampleY[k] < sourceHeight) {
          std::memcpy(&word, sourceBytes + sampleY[k] * sourcePitch + sampleX[k] * sourceStep, 4);
        }
        std::memcpy(out + (runStart + k) * destinationStep, &word, 4);
      }
    }
  }
}
