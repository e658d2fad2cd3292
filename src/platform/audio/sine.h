// Our own sine, made by integer arithmetic at compile time: the mixer's constant-power pan and
// assetgen's oscillators and vibrato read it, and a library sine could differ in its last bit from
// one machine or compiler to the next, which would change the bytes of the sounds and of recorded
// runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::audio {

// A quarter period in this many steps: SINE_QUARTER[k] = sin(k / 256 * pi / 2) in Q15
// (32768 = 1.0), k = 0..256, so that both ends of the quarter are in the table.
inline constexpr int SINE_QUARTER_STEPS = 256;
inline constexpr int32_t SINE_ONE = 32768;

namespace detail {

// pi / 2 in Q30, rounded.
inline constexpr int64_t HALF_PI_Q30 = 1686629713;

// The Taylor series of sin(x) for 0 <= x <= pi / 2 (x in Q30), in Q30. Ten terms leave the error
// far below the Q15 step that the table keeps; every product stays under 2^62.
constexpr int64_t sineQ30(int64_t x) {
  const int64_t xSquared = x * x >> 30;
  int64_t term = x;
  int64_t sum = x;
  for (int64_t k = 1; k <= 10; ++k) {
    term = -(term * xSquared >> 30) / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr std::array<int32_t, SINE_QUARTER_STEPS + 1> makeSineQuarter() {
  std::array<int32_t, SINE_QUARTER_STEPS + 1> table{};
  for (int k = 0; k <= SINE_QUARTER_STEPS; ++k) {
    const int64_t x = HALF_PI_Q30 * k / SINE_QUARTER_STEPS;
    table[static_cast<size_t>(k)] = static_cast<int32_t>((sineQ30(x) + (1 << 14)) >> 15);
  }
  return table;
}

}  // namespace detail

inline constexpr std::array<int32_t, SINE_QUARTER_STEPS + 1> SINE_QUARTER =
    detail::makeSineQuarter();

// sin(2 pi * phase / 2^32) in Q15, linearly interpolated between the table's steps (1024 to the
// period, which keeps the error near the Q15 step itself).
constexpr int32_t sineOfPhase(uint32_t phase) {
  constexpr uint32_t QUARTER = 1u << 30;
  const uint32_t quadrant = phase >> 30;
  uint32_t within = phase & (QUARTER - 1);
  if (quadrant & 1) within = QUARTER - within;  // the falling half of each half period
  const uint32_t step = within >> 22;           // 0..256
  const int32_t fraction = static_cast<int32_t>((within >> 6) & 0xFFFF);
  const int32_t low = SINE_QUARTER[step];
  const int32_t high = step < SINE_QUARTER_STEPS ? SINE_QUARTER[step + 1] : low;
  const int32_t value = low + static_cast<int32_t>((int64_t{high - low} * fraction) >> 16);
  return quadrant & 2 ? -value : value;
}

}  // namespace platform::audio
