/*
 * Turns a MatchState into the computer's own Sight and builds the sine and cosine table that its
 * motion rules read.
 */
#include "opponent/sight.h"

#include <cmath>

#include "match/state.h"

namespace {

HeadingSteps makeHeadingSteps() {
  HeadingSteps steps{};
  for (int32_t heading = LOWEST_HEADING; heading <= HIGHEST_HEADING; ++heading) {
    const double a = headingRadians(heading);
    // Index 0 holds LOWEST_HEADING, so heading -3 is stored at 0 and heading 0 at 3, as
    // headingIndex expects.
    steps.sines[heading - LOWEST_HEADING] = std::sin(a);
    steps.cosines[heading - LOWEST_HEADING] = std::cos(a);
  }
  return steps;
}

TankSight tankSight(const Tank& tank) {
  return {tank.x, tank.y, tank.speed, tank.heading};
}

}  // namespace

const HeadingSteps HEADING_STEPS = makeHeadingSteps();

Sight seeGame(const MatchState& state) {
  Sight sight{};
  sight.tanks[COLOUR_GREEN] = tankSight(state.green);
  sight.tanks[COLOUR_BLUE] = tankSight(state.blue);
  for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
    const Shot& green = state.greenShots[i];
    const Shot& blue = state.blueShots[i];
    // Inactive slots are copied too, so slot i stays the same slot from frame to frame.
    sight.shots[COLOUR_GREEN][i] = {green.x, green.y, green.heading, green.active == 1};
    sight.shots[COLOUR_BLUE][i] = {blue.x, blue.y, blue.heading, blue.active == 1};
  }
  return sight;
}
