// The tanks: one record per player and the steps that steer, move and animate a tank each frame.
#pragma once

#include <cstdint>

#include "match/input.h"

inline constexpr int32_t TURN_STEP = 3;  // degrees per frame and turn key
inline constexpr double SPEED_STEP = 0.3;
inline constexpr double SPEED_CAP = 3.0;  // accelerating adds only while the speed is below this
inline constexpr double DEAD_ZONE = 0.2;  // what braking leaves below this is rounding, not motion
// Degrees become radians with this stand-in for pi; the drift it causes is part of the game.
inline constexpr double PI_APPROX = 3.14;

// The canvas's top-left corner stays inside these, so the 32 x 32 box inside the 48 x 48 canvas
// stays inside the inner edges of the border tiles.
inline constexpr double TANK_X_MIN = 24.0;
inline constexpr double TANK_X_MAX = 567.0;
inline constexpr double TANK_Y_MIN = 24.0;
inline constexpr double TANK_Y_MAX = 407.0;

inline constexpr int TANK_CANVAS_SIZE = 48;

struct Tank {
  double x;  // top-left corner of the canvas on the screen
  double y;
  double speed;         // pixels per frame along the heading, never negative
  int32_t heading;      // whole degrees; 0 up, 90 left, 180 down, 270 right
  uint8_t animCounter;  // picks the tank's picture: the first on even values, the second on odd
};

// Heading in whole degrees to radians, exactly as the game has always formed it.
inline double headingRadians(int32_t heading) {
  return heading * PI_APPROX / 180.0;
}

// The four driving actions turn, accelerate or brake the tank.
void steerTank(Tank& tank, const TankInputs& inputs);

// The sub-steps of moving a tank. The frame runs each of them for both tanks before the next one.
void applyDeadZone(Tank& tank);
void wrapHeading(Tank& tank);
void updatePosition(Tank& tank);
// The two clamps say whether they held the tank back.
bool clampX(Tank& tank);
bool clampY(Tank& tank);

struct WallPress {
  bool green;  // a clamp held the tank back this frame: it presses against a wall
  bool blue;
};
// All four sub-steps for both tanks, interleaved in the frame's order.
WallPress moveTanks(Tank& green, Tank& blue);

// Advances the animation counter of a moving tank.
void animateTank(Tank& tank);
