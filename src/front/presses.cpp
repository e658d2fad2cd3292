/*
 * Turns the state of the keys into presses by comparing two looks. A screen takes frontKeysNow
 * once as its starting point, then passes the same FrontKeys to readFrontPresses at each look,
 * which brings it up to date.
 */
#include "front/presses.h"

#include "match/actions.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

// The set-1 codes of the keys that edit an address.
constexpr int KEY_ENTER = 28;
constexpr int KEY_BACKSPACE = 14;

void readHeld(bool (&held)[FRONT_KEY_COUNT]) {
  bool down[GAME_ACTION_COUNT] = {};
  platform::readActions(down);
  // A pause key sets both FRONT_SPACE here and FRONT_PAUSE below, so a screen that reads both sees
  // one key as two presses.
  held[FRONT_SPACE] = down[ACTION_SPACE] || down[ACTION_PAUSE];
  held[FRONT_ESC] = down[ACTION_ESC];
  held[FRONT_LEFT] = down[GREEN_LEFT] || down[BLUE_LEFT];
  held[FRONT_RIGHT] = down[GREEN_RIGHT] || down[BLUE_RIGHT];
  held[FRONT_ENTER] = keyState(KEY_ENTER) != 0;
  held[FRONT_BACKSPACE] = keyState(KEY_BACKSPACE) != 0;
  held[FRONT_PAUSE] = down[ACTION_PAUSE];
}

}  // namespace

bool FrontPresses::any() const {
  for (const bool press : pressed) {
    if (press) return true;
  }
  return !typed.empty();
}

FrontKeys frontKeysNow() {
  FrontKeys keys{};
  readHeld(keys.held);
  char typed[64];
  // Taken and dropped, so that text typed before the screen began isn't read as its input.
  platform::takeTypedText(typed, sizeof typed);
  return keys;
}

FrontPresses readFrontPresses(FrontKeys& keys) {
  bool held[FRONT_KEY_COUNT] = {};
  readHeld(held);
  FrontPresses presses{};
  for (int key = 0; key < FRONT_KEY_COUNT; ++key) {
    // Down now and up at the last look: up, down, down over three looks gives one press, at the
    // second.
    presses.pressed[key] = held[key] && !keys.held[key];
    keys.held[key] = held[key];
  }
  char typed[64];
  if (platform::takeTypedText(typed, sizeof typed) > 0) presses.typed = typed;
  return presses;
}
