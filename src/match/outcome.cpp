/*
 * Decides whether a match has ended by testing the boxes of shots, tanks and bird against one
 * another. The shot tests take one slot from both pools at a time, the tank tests follow the last
 * slot, and both give a kind that outcomeOf turns into a message and a winner. Nothing is kept
 * between calls; only the speed of touching tanks is changed.
 */
#include "match/outcome.h"

int rectsOverlap(double x1, double y1, int32_t w1, int32_t h1, double x2, double y2, int32_t w2,
                 int32_t h2) {
  return x1 + w1 >= x2 && x1 <= x2 + w2 && y1 + h1 >= y2 && y1 <= y2 + h2 ? 1 : 0;
}

namespace {

int shotOverBird(const Shot& shot) {
  return rectsOverlap(shot.x, shot.y, SHOT_BOX_SIZE, SHOT_BOX_SIZE, BIRD_X, BIRD_Y, BIRD_BOX_SIZE,
                      BIRD_BOX_SIZE);
}

int shotOverTank(const Shot& shot, const Tank& tank) {
  return rectsOverlap(shot.x, shot.y, SHOT_BOX_SIZE, SHOT_BOX_SIZE, tank.x + TANK_BOX_OFFSET,
                      tank.y + TANK_BOX_OFFSET, TANK_BOX_SIZE, TANK_BOX_SIZE);
}

int tankOverBird(const Tank& tank) {
  // A tank at x 264 just reaches the bird from the left: 264 + 8 + 32 = 304.
  return rectsOverlap(tank.x + TANK_BOX_OFFSET, tank.y + TANK_BOX_OFFSET, TANK_BOX_SIZE,
                      TANK_BOX_SIZE, BIRD_X, BIRD_Y, BIRD_BOX_SIZE, BIRD_BOX_SIZE);
}

}  // namespace

const Outcome& outcomeOf(OutcomeKind kind) {
  // The kind is the index, so the entries must keep the enum's order.
  static constexpr const Outcome* OUTCOMES[OUTCOME_KIND_COUNT] = {
      &GREEN_SHOT_BIRD,  // never asked for: OUTCOME_NONE
      &GREEN_SHOT_BIRD, &BLUE_SHOT_BIRD,  &GREEN_SHOT_BLUE,
      &BLUE_SHOT_GREEN, &GREEN_OVER_BIRD, &BLUE_OVER_BIRD,
  };
  return *OUTCOMES[kind < OUTCOME_KIND_COUNT ? kind : OUTCOME_GREEN_SHOT_BIRD];
}

OutcomeKind checkShotOutcome(const Shot& greenShot, const Shot& blueShot, const Tank& green,
                             const Tank& blue) {
  // A retired slot's box is stale; only the active flag keeps it from scoring.
  if (shotOverBird(greenShot) == 1 && greenShot.active == 1) return OUTCOME_GREEN_SHOT_BIRD;
  // The order settles ties: if both shots reach the bird at the same slot, green's has already
  // been returned and blue wins.
  if (shotOverBird(blueShot) == 1 && blueShot.active == 1) return OUTCOME_BLUE_SHOT_BIRD;
  if (shotOverTank(greenShot, blue) == 1 && greenShot.active == 1) return OUTCOME_GREEN_SHOT_BLUE;
  if (shotOverTank(blueShot, green) == 1 && blueShot.active == 1) return OUTCOME_BLUE_SHOT_GREEN;
  return OUTCOME_NONE;
}

bool tanksTouch(const Tank& green, const Tank& blue) {
  return rectsOverlap(green.x + TANK_BOX_OFFSET, green.y + TANK_BOX_OFFSET, TANK_BOX_SIZE,
                      TANK_BOX_SIZE, blue.x + TANK_BOX_OFFSET, blue.y + TANK_BOX_OFFSET,
                      TANK_BOX_SIZE, TANK_BOX_SIZE) == 1;
}

OutcomeKind checkTankOutcome(Tank& green, Tank& blue) {
  // With both tanks on the bird, green's is the one reported, so blue wins.
  if (tankOverBird(green) == 1) return OUTCOME_GREEN_OVER_BIRD;
  if (tankOverBird(blue) == 1) return OUTCOME_BLUE_OVER_BIRD;
  // Touching tanks decide nothing; they are stopped, and stay where they are.
  if (tanksTouch(green, blue)) {
    green.speed = 0.0;
    blue.speed = 0.0;
  }
  return OUTCOME_NONE;
}
