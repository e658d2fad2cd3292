/*
 * Fires shots into a pool and flies them; the active flag alone tells a free slot from a flying
 * one.
 */
#include "match/shots.h"

#include <cmath>

int fireShot(Shot (&pool)[SHOT_POOL_SIZE], const Tank& tank) {
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    Shot& slot = pool[i];
    if (slot.active != 0) continue;
    slot.heading = tank.heading;
    const double a = headingRadians(slot.heading);
    // Heading 90 points left: a tank at x 488 fires from 488 + 20 - 18 = 490.
    slot.x = (SHOT_SPAWN_OFFSET + tank.x) - std::sin(a) * SHOT_SPAWN_RADIUS;
    slot.y = (SHOT_SPAWN_OFFSET + tank.y) - std::cos(a) * SHOT_SPAWN_RADIUS;
    slot.active = 1;
    return i;
  }
  return -1;
}

bool advanceShot(Shot& shot) {
  if (shot.active != 1) return false;
  const double a = headingRadians(shot.heading);
  shot.x = shot.x - std::sin(a) * SHOT_SPEED;
  shot.y = shot.y - std::cos(a) * SHOT_SPEED;
  // The position is not clamped: a shot at x 46 flying left is retired at 37.
  if (shot.x <= SHOT_X_MIN) shot.active = 0;
  if (shot.x >= SHOT_X_MAX) shot.active = 0;
  if (shot.y <= SHOT_Y_MIN) shot.active = 0;
  if (shot.y >= SHOT_Y_MAX) shot.active = 0;
  return shot.active == 0;
}
