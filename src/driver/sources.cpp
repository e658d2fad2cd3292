/*
 * Reads the devices once for a tick and sorts the flat array of actions into the two tanks' inputs
 * and the shared keys. eitherTank then merges both tanks for one player.
 */
#include "driver/sources.h"

#include "match/actions.h"
#include "platform/input/door.h"

namespace {

// Works by position: from first on, the actions must lie as left, right, accelerate, brake, fire,
// the order of TankInputs' fields.
TankInputs tankFrom(const bool (&down)[GAME_ACTION_COUNT], int first) {
  return {down[first], down[first + 1], down[first + 2], down[first + 3], down[first + 4]};
}

}  // namespace

TickInput devicesInput() {
  bool down[GAME_ACTION_COUNT] = {};
  platform::readActions(down);
  TickInput input{};
  input.tanks[COLOUR_GREEN] = tankFrom(down, GREEN_LEFT);
  input.tanks[COLOUR_BLUE] = tankFrom(down, BLUE_LEFT);
  input.esc = down[ACTION_ESC];
  input.space = down[ACTION_SPACE];
  input.mute = down[ACTION_MUTE];
  input.pause = down[ACTION_PAUSE];
  // The window's close button leaves as ESC does, and so reaches the other machine too.
  input.esc = input.esc || platform::quitRequested();
  return input;
}

// Opposite keys held together both come through as held.
TankInputs eitherTank(const TickInput& input) {
  const TankInputs& green = input.tanks[COLOUR_GREEN];
  const TankInputs& blue = input.tanks[COLOUR_BLUE];
  return {green.turnLeft || blue.turnLeft, green.turnRight || blue.turnRight,
          green.accelerate || blue.accelerate, green.brake || blue.brake, green.fire || blue.fire};
}
