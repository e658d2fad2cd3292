// What the computer sees of a match, frame by frame, and the rules of motion it knows: the same
// numbers a player learns by playing (turn steps, the speed steps and cap, the walls, the shots'
// speed and where they leave a tank), worked out as the match works them out.
#pragma once

#include <cstdint>

#include "match/colour.h"
#include "match/input.h"
#include "match/outcome.h"
#include "match/shots.h"
#include "match/tank.h"

struct MatchState;

struct TankSight {
  double x;  // the canvas's top-left corner, as the tank's own record has it
  double y;
  double speed;
  int32_t heading;
};

struct ShotSight {
  double x;
  double y;
  int32_t heading;
  bool active;
};

// One completed frame as it stood on the screen.
struct Sight {
  TankSight tanks[COLOUR_COUNT];
  ShotSight shots[COLOUR_COUNT][SHOT_POOL_SIZE];
};

Sight seeGame(const MatchState& state);

// The unit step of every heading a tank or a shot can hold (-3 to 362, the unwrapped ones
// included), from the match's own conversion: a tank at heading h moves by (-sin, -cos) times its
// speed, and a step taken here is the step the match takes, to the last bit.
inline constexpr int32_t LOWEST_HEADING = -TURN_STEP;
inline constexpr int32_t HIGHEST_HEADING = 359 + TURN_STEP;
struct HeadingSteps {
  double sines[HIGHEST_HEADING - LOWEST_HEADING + 1];
  double cosines[HIGHEST_HEADING - LOWEST_HEADING + 1];
};
// Filled once as the program starts; read-only after that.
extern const HeadingSteps HEADING_STEPS;

inline int headingIndex(int32_t heading) {
  // Any whole heading folds into the table; the match never leaves its range.
  if (heading < LOWEST_HEADING || heading > HIGHEST_HEADING)
    heading = ((heading % 360) + 360) % 360;
  return heading - LOWEST_HEADING;
}
inline double sinOfHeading(int32_t heading) {
  return HEADING_STEPS.sines[headingIndex(heading)];
}
inline double cosOfHeading(int32_t heading) {
  return HEADING_STEPS.cosines[headingIndex(heading)];
}

// Steers the tank by the inputs, as a frame does before anything moves. The heading is left
// unwrapped, as a shot fired in that frame takes it.
inline void steerSight(TankSight& tank, const TankInputs& inputs) {
  if (inputs.turnLeft) tank.heading += TURN_STEP;
  if (inputs.turnRight) tank.heading -= TURN_STEP;
  if (inputs.accelerate && !(tank.speed >= SPEED_CAP)) tank.speed = SPEED_STEP + tank.speed;
  if (inputs.brake && tank.speed > 0.0) tank.speed = -SPEED_STEP + tank.speed;
}

// The frame's motion after steering: the dead zone, the wrap, the step and the walls. True when a
// wall stopped the tank.
inline bool moveSight(TankSight& tank) {
  if (tank.speed < DEAD_ZONE && tank.speed > -DEAD_ZONE) tank.speed = 0.0;
  if (tank.heading > 359) tank.heading -= 360;
  if (tank.heading < 0) tank.heading += 360;
  tank.x = tank.x - sinOfHeading(tank.heading) * tank.speed;
  tank.y = tank.y - cosOfHeading(tank.heading) * tank.speed;
  bool walled = false;
  if (tank.x > TANK_X_MAX) tank.x = TANK_X_MAX, walled = true;
  if (tank.x < TANK_X_MIN) tank.x = TANK_X_MIN, walled = true;
  if (tank.y > TANK_Y_MAX) tank.y = TANK_Y_MAX, walled = true;
  if (tank.y < TANK_Y_MIN) tank.y = TANK_Y_MIN, walled = true;
  return walled;
}

// Both together: one frame of a tank under the inputs.
inline bool stepSight(TankSight& tank, const TankInputs& inputs) {
  steerSight(tank, inputs);
  return moveSight(tank);
}

// A shot fired by the tank as it stands (position before this frame's motion, heading after its
// turn), before its first step.
inline ShotSight spawnShot(const TankSight& tank) {
  return {(SHOT_SPAWN_OFFSET + tank.x) - sinOfHeading(tank.heading) * SHOT_SPAWN_RADIUS,
          (SHOT_SPAWN_OFFSET + tank.y) - cosOfHeading(tank.heading) * SHOT_SPAWN_RADIUS,
          tank.heading, true};
}

// One step of a flying shot. False when it has left the flying zone, where it stops counting.
inline bool stepShot(ShotSight& shot) {
  shot.x = shot.x - sinOfHeading(shot.heading) * SHOT_SPEED;
  shot.y = shot.y - cosOfHeading(shot.heading) * SHOT_SPEED;
  if (shot.x <= SHOT_X_MIN || shot.x >= SHOT_X_MAX || shot.y <= SHOT_Y_MIN ||
      shot.y >= SHOT_Y_MAX) {
    shot.active = false;
  }
  return shot.active;
}

// The tank's 32 x 32 box from its canvas corner, and its centre.
inline double tankBoxLeft(const TankSight& tank) {
  return tank.x + TANK_BOX_OFFSET;
}
inline double tankBoxTop(const TankSight& tank) {
  return tank.y + TANK_BOX_OFFSET;
}
inline double tankCentreX(const TankSight& tank) {
  return tank.x + TANK_BOX_OFFSET + TANK_BOX_SIZE / 2.0;
}
inline double tankCentreY(const TankSight& tank) {
  return tank.y + TANK_BOX_OFFSET + TANK_BOX_SIZE / 2.0;
}

// The match's overlap test of two boxes, inclusive, in floating point.
inline bool boxesMeet(double x1, double y1, double w1, double h1, double x2, double y2, double w2,
                      double h2) {
  return x1 + w1 >= x2 && x1 <= x2 + w2 && y1 + h1 >= y2 && y1 <= y2 + h2;
}

// True when a shot's box at (x, y) meets the tank's box, or the bird's, grown by margin on every
// side; a margin of 0 is the match's own test.
inline bool shotMeetsTank(double x, double y, const TankSight& tank, double margin) {
  return boxesMeet(x, y, SHOT_BOX_SIZE, SHOT_BOX_SIZE, tankBoxLeft(tank) - margin,
                   tankBoxTop(tank) - margin, TANK_BOX_SIZE + 2 * margin,
                   TANK_BOX_SIZE + 2 * margin);
}
inline bool shotMeetsBird(double x, double y, double margin) {
  return boxesMeet(x, y, SHOT_BOX_SIZE, SHOT_BOX_SIZE, BIRD_X - margin, BIRD_Y - margin,
                   BIRD_BOX_SIZE + 2 * margin, BIRD_BOX_SIZE + 2 * margin);
}
inline bool tankMeetsBird(const TankSight& tank, double margin) {
  return boxesMeet(tankBoxLeft(tank), tankBoxTop(tank), TANK_BOX_SIZE, TANK_BOX_SIZE,
                   BIRD_X - margin, BIRD_Y - margin, BIRD_BOX_SIZE + 2 * margin,
                   BIRD_BOX_SIZE + 2 * margin);
}
