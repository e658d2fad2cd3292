#include "match/tank.h"

#include <cmath>

void steerTank(Tank& tank, const TankInputs& inputs) {
  if (inputs.turnLeft) tank.heading += TURN_STEP;
  if (inputs.turnRight) tank.heading -= TURN_STEP;
  // The cap is tested before adding, so the top speed lands just above it.
  if (inputs.accelerate && !(tank.speed >= SPEED_CAP)) tank.speed = SPEED_STEP + tank.speed;
  if (inputs.brake && tank.speed > 0.0) tank.speed = -SPEED_STEP + tank.speed;
}

void applyDeadZone(Tank& tank) {
  if (tank.speed < DEAD_ZONE && tank.speed > -DEAD_ZONE) tank.speed = 0.0;
}

void wrapHeading(Tank& tank) {
  if (tank.heading > 359) tank.heading -= 360;
  if (tank.heading < 0) tank.heading += 360;
}

void updatePosition(Tank& tank) {
  const double a = headingRadians(tank.heading);
  tank.x = tank.x - std::sin(a) * tank.speed;
  tank.y = tank.y - std::cos(a) * tank.speed;
}

// Against a limit the tank keeps its speed: it presses on the wall, still animating.
bool clampX(Tank& tank) {
  const double before = tank.x;
  if (tank.x > TANK_X_MAX) tank.x = TANK_X_MAX;
  if (tank.x < TANK_X_MIN) tank.x = TANK_X_MIN;
  return tank.x != before;
}

bool clampY(Tank& tank) {
  const double before = tank.y;
  if (tank.y > TANK_Y_MAX) tank.y = TANK_Y_MAX;
  if (tank.y < TANK_Y_MIN) tank.y = TANK_Y_MIN;
  return tank.y != before;
}

WallPress moveTanks(Tank& green, Tank& blue) {
  applyDeadZone(green);
  applyDeadZone(blue);
  wrapHeading(green);
  wrapHeading(blue);
  updatePosition(green);
  updatePosition(blue);
  WallPress press{};
  press.green = clampX(green);
  press.green = clampY(green) || press.green;
  press.blue = clampX(blue);
  press.blue = clampY(blue) || press.blue;
  return press;
}

void animateTank(Tank& tank) {
  if (tank.speed != 0.0) ++tank.animCounter;
  // The counter runs 0..254: after 254 the picture stays on frame A for a second frame.
  if (tank.animCounter == 255) tank.animCounter = 0;
}
