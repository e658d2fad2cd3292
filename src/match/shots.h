// Shots: each player's fixed pool of slots, firing into the first free one, and the flight of one
// slot per frame.
#pragma once

#include <cstdint>

#include "match/tank.h"

inline constexpr int SHOT_POOL_LAST = 12;  // pools hold slots 0..SHOT_POOL_LAST
inline constexpr int SHOT_POOL_SIZE = SHOT_POOL_LAST + 1;
inline constexpr double SHOT_SPAWN_OFFSET = 20.0;  // from the canvas corner towards its centre
inline constexpr double SHOT_SPAWN_RADIUS = 18.0;  // from there along the heading
inline constexpr double SHOT_SPEED = 9.0;
// A shot reaching these is retired: they stand in for the walls.
inline constexpr double SHOT_X_MIN = 38.0;
inline constexpr double SHOT_X_MAX = 595.0;
inline constexpr double SHOT_Y_MIN = 38.0;
inline constexpr double SHOT_Y_MAX = 435.0;
inline constexpr int SHOT_BOX_SIZE = 5;

struct Shot {
  double x;  // top-left corner of the picture and of the box
  double y;
  int32_t heading;  // the tank's heading when fired, possibly still unwrapped (-3..362)
  uint8_t active;   // 1 while flying; a free slot keeps its last position and heading
};

// Puts a shot into the first free slot of pool, ahead of the tank along its heading; a full pool
// fires nothing. The slot fired, -1 for none.
int fireShot(Shot (&pool)[SHOT_POOL_SIZE], const Tank& tank);

// Moves one slot's shot a step and retires it when it has left the flying zone. True when this
// step retired it. A retired shot is still drawn once, where this step left it.
bool advanceShot(Shot& shot);
