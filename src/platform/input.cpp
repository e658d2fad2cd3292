/*
 * Turns key, pad button and pad axis events into key events of the program's action codes.
 * applyInputEvent sorts events by kind and filters them by focus and range; what passes ends in
 * applyInput, which tracks each held input and looks up its code in codeOfInput. useBindings fills
 * that table, from defaultBindings or another set, and has to run before an input can send a code.
 * The shared InputState carries what is held, the count per code, the side of each axis and the
 * focus.
 */
#include "platform/input.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace platform {
namespace {

bool isActionCode(int code) {
  return std::any_of(std::begin(ACTIONS), std::end(ACTIONS),
                     [code](const ActionInfo& action) { return action.code == code; });
}

// A player's five actions follow each other in the same order for green and blue.
static_assert(BLUE_LEFT - GREEN_LEFT == 5 && BLUE_FIRE - GREEN_FIRE == 5);

// The pad's defaults for the player whose actions start at first (GREEN_LEFT or BLUE_LEFT), named
// by green's actions.
void bindPad(Bindings& bindings, int pad, int first) {
  // Shifts green's action to the player's own: with first at BLUE_LEFT, GREEN_FIRE lands 5 further
  // on, at BLUE_FIRE.
  const auto bind = [&bindings, first](int greenAction, std::initializer_list<int> inputs) {
    std::vector<int>& bound = bindings.actions[greenAction - GREEN_LEFT + first].inputs;
    bound.insert(bound.end(), inputs);
  };
  bind(GREEN_LEFT, {padButtonInput(pad, PAD_DPAD_LEFT), padAxisInput(pad, PAD_LEFT_X, false)});
  bind(GREEN_RIGHT, {padButtonInput(pad, PAD_DPAD_RIGHT), padAxisInput(pad, PAD_LEFT_X, true)});
  bind(GREEN_ACCELERATE, {padButtonInput(pad, PAD_DPAD_UP), padAxisInput(pad, PAD_LEFT_Y, false)});
  bind(GREEN_BRAKE, {padButtonInput(pad, PAD_DPAD_DOWN), padAxisInput(pad, PAD_LEFT_Y, true)});
  bind(GREEN_FIRE, {padButtonInput(pad, PAD_A), padAxisInput(pad, PAD_RIGHT_TRIGGER, true)});
}

// The input changes between up and down; its code changes only with the first input down and the
// last one up.
void applyInput(InputState& input, int index, bool down) {
  if (index < 0 || index >= PHYSICAL_INPUT_COUNT || input.held[index] == down) return;
  input.held[index] = down;
  // The watcher hears of inputs without a code too, so this stands before the code is looked up.
  if (input.watcher != nullptr) input.watcher(index, down);
  const int code = input.codeOfInput[index];
  if (code == 0) return;
  // With two keys on one code, the presses count 1, 2 and the releases 1, 0: keyEvent runs at the
  // first 1 and at the 0.
  int& count = input.heldPerCode[code];
  count += down ? 1 : -1;
  if (count == (down ? 1 : 0)) keyEvent(code, down);
}

bool validPad(int pad) {
  return pad >= 0 && pad < PAD_SLOTS;
}

// The side an axis is on after it moved to value, from the side it was on.
int sideAfter(int side, int value, bool trigger) {
  if (value >= PAD_AXIS_PRESS) return 1;
  if (value <= -PAD_AXIS_PRESS && !trigger) return -1;
  // Between the release and press thresholds an axis keeps the side it had, so a stick trembling
  // near one threshold does not press again and again.
  if (side > 0 && value >= PAD_AXIS_RELEASE) return side;
  if (side < 0 && value <= -PAD_AXIS_RELEASE) return side;
  return 0;
}

void moveAxis(InputState& input, int pad, int axis, int value) {
  if (!validPad(pad) || axis < 0 || axis >= PAD_AXIS_COUNT) return;
  signed char& side = input.axisSide[pad][axis];
  const int now = sideAfter(side, value, isTrigger(axis));
  if (now == side) return;
  const bool gated = !input.focused;
  // The old side is released before the new one is pressed, as a stick can jump from left to right
  // in one event. Without focus the side is still tracked but nothing is sent, so a stick held
  // over when focus returns must leave its side before it presses again.
  if (side != 0 && !gated) applyInput(input, padAxisInput(pad, axis, side > 0), false);
  side = static_cast<signed char>(now);
  if (now != 0 && !gated) applyInput(input, padAxisInput(pad, axis, now > 0), true);
}

void forgetPad(InputState& input, int pad) {
  if (!validPad(pad)) return;
  for (int index = 0; index < PAD_INPUT_COUNT; ++index) {
    // Going through applyInput sends the key-ups that the lost pad can no longer cause.
    applyInput(input, padInput(pad, index), false);
  }
  std::fill(std::begin(input.axisSide[pad]), std::end(input.axisSide[pad]), 0);
}

}  // namespace

Bindings defaultBindings(const OwnCodes& own) {
  Bindings bindings;
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    for (int action = 0; action < ACTION_COUNT; ++action) {
      if (own[key] != 0 && own[key] == ACTIONS[action].code) {
        bindings.actions[action].inputs.push_back(key);
      }
    }
  }
  bindPad(bindings, 0, GREEN_LEFT);
  bindPad(bindings, 1, BLUE_LEFT);
  for (int pad = 0; pad < PAD_SLOTS; ++pad) {
    bindings.actions[ACTION_SPACE].inputs.push_back(padButtonInput(pad, PAD_START));
  }
  return bindings;
}

bool isFixedKey(const OwnCodes& own, int input) {
  if (input < 0 || input >= PHYSICAL_KEY_COUNT) return false;
  return own[input] != 0 &&
         (own[input] == ACTIONS[ACTION_ESC].code || own[input] == ACTIONS[ACTION_SPACE].code);
}

// Later steps overwrite earlier ones, and an input listed under two actions gets the later
// action's code. Held inputs and counts are not touched, so call it with nothing held: a release
// is counted under the code in the table at that time.
void useBindings(InputState& input, const Bindings& bindings, const OwnCodes& own) {
  std::fill(std::begin(input.codeOfInput), std::end(input.codeOfInput), 0);
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    // A key whose own code belongs to an action stays at 0 here, so it does nothing unless a
    // binding names it.
    if (!isActionCode(own[key])) input.codeOfInput[key] = own[key];
  }
  for (int action = 0; action < ACTION_COUNT; ++action) {
    for (const int bound : bindings.actions[action].inputs) {
      if (bound >= 0 && bound < PHYSICAL_INPUT_COUNT) {
        input.codeOfInput[bound] = static_cast<unsigned char>(ACTIONS[action].code);
      }
    }
  }
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    // Last, so that no binding can take Esc or Space from their own keys.
    if (isFixedKey(own, key)) input.codeOfInput[key] = own[key];
  }
}

void forgetHeldKeys(InputState& input) {
  std::fill(std::begin(input.held), std::end(input.held), false);
  std::fill(std::begin(input.heldPerCode), std::end(input.heldPerCode), 0);
  releaseAllKeys();
}

void applyInputEvent(InputState& input, const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::FOCUS_LOST:
      input.focused = false;
      forgetHeldKeys(input);
      break;
    case InputEvent::FOCUS_GAINED:
      input.focused = true;
      break;
    case InputEvent::KEY:
      if (input.focused && !event.repeat && event.key >= 0 && event.key < PHYSICAL_KEY_COUNT) {
        applyInput(input, event.key, event.down);
      }
      break;
    case InputEvent::PAD_BUTTON:
      if (input.focused && validPad(event.pad) && event.control >= 0 &&
          event.control < PAD_BUTTON_COUNT) {
        applyInput(input, padButtonInput(event.pad, event.control), event.down);
      }
      break;
    case InputEvent::PAD_AXIS:
      // Passed on even without focus, because moveAxis has to keep the side current.
      moveAxis(input, event.pad, event.control, event.value);
      break;
    case InputEvent::PAD_GONE:
      forgetPad(input, event.pad);
      break;
  }
}

}  // namespace platform
