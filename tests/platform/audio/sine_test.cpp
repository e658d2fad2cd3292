// Our integer sine against the library's, which serves as the oracle here only.
#include "platform/audio/sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace platform::audio;

TEST(Sine, TableIsTheQuarterPeriodRounded) {
  for (int k = 0; k <= SINE_QUARTER_STEPS; ++k) {
    const double exact = std::sin(k * M_PI / 2 / SINE_QUARTER_STEPS) * SINE_ONE;
    ASSERT_EQ(SINE_QUARTER[size_t(k)], std::lround(exact)) << k;
  }
}

// The whole period from the quarter: within two Q15 steps everywhere, the ends of each quarter
// exact.
TEST(Sine, OfPhaseFollowsTheWholePeriod) {
  int worst = 0;
  for (uint64_t phase = 0; phase < (uint64_t{1} << 32); phase += 0x10001 * 7) {
    const double exact = std::sin(double(phase) / 4294967296.0 * 2 * M_PI) * SINE_ONE;
    worst = std::max(worst, int(std::lround(std::abs(sineOfPhase(uint32_t(phase)) - exact))));
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(sineOfPhase(0), 0);
  EXPECT_EQ(sineOfPhase(1u << 30), SINE_ONE);
  EXPECT_EQ(sineOfPhase(2u << 30), 0);
  EXPECT_EQ(sineOfPhase(3u << 30), -SINE_ONE);
}

}  // namespace
