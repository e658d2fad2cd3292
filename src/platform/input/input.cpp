/*
 * Turns device events into presses and releases of codes in the shared key table. useBindings
 * fills codeOfInput, and applyInputEvent then leads key, button and axis changes to applyInput,
 * which looks up the code and counts the held inputs that share it. Losing the focus clears what
 * is held and shuts out keys, buttons and text, while axis sides are still followed.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

bool isActionCode(ActionTable table, int code) {
  return std::any_of(table.begin(), table.end(),
                     [code](const ActionEntry& action) { return action.code == code; });
}

// The input changes between up and down; its code changes only with the first input down and the
// last one up.
void applyInput(InputState& input, int index, bool down) {
  // An event that repeats the known state stops here, so a second press of one input cannot raise
  // its code's count twice.
  if (index < 0 || index >= PHYSICAL_INPUT_COUNT || input.held[index] == down) return;
  input.held[index] = down;
  if (input.watcher != nullptr) input.watcher(index, down);
  const int code = input.codeOfInput[index];
  if (code == 0) return;
  int& count = input.heldPerCode[code];
  count += down ? 1 : -1;
  // With two keys on one code, the first press makes the count 1 and sends the key down, the
  // second makes it 2 and sends nothing; the releases give 1, silent, then 0, which sends it up.
  if (count == (down ? 1 : 0)) keyEvent(code, down);
}

bool validPad(int pad) {
  return pad >= 0 && pad < PAD_SLOTS;
}

// The side an axis is on after it moved to value, from the side it was on.
int sideAfter(int side, int value, bool trigger) {
  if (value >= PAD_AXIS_PRESS) return 1;
  if (value <= -PAD_AXIS_PRESS && !trigger) return -1;
  // Between the thresholds the old side stays: 12000 reads as 0 coming from rest, but as 1 after a
  // push past 16000, until the value falls below 10000.
  if (side > 0 && value >= PAD_AXIS_RELEASE) return side;
  if (side < 0 && value <= -PAD_AXIS_RELEASE) return side;
  return 0;
}

void moveAxis(InputState& input, int pad, int axis, int value) {
  if (!validPad(pad) || axis < 0 || axis >= PAD_AXIS_COUNT) return;
  signed char& side = input.axisSide[pad][axis];
  const int now = sideAfter(side, value, isTrigger(axis));
  if (now == side) return;
  // Without focus the side is recorded but nothing is pressed. A stick pushed meanwhile and still
  // held when the focus returns matches its recorded side, so it has to leave that side before it
  // can press again.
  const bool gated = !input.focused;
  // side refers into axisSide, so the old half must be let go before the new side overwrites it.
  if (side != 0 && !gated) applyInput(input, padAxisInput(pad, axis, side > 0), false);
  side = static_cast<signed char>(now);
  if (now != 0 && !gated) applyInput(input, padAxisInput(pad, axis, now > 0), true);
}

void forgetPad(InputState& input, int pad) {
  if (!validPad(pad)) return;
  for (int index = 0; index < PAD_INPUT_COUNT; ++index) {
    // Going through applyInput keeps a code down while another device still holds it.
    applyInput(input, padInput(pad, index), false);
  }
  std::fill(std::begin(input.axisSide[pad]), std::end(input.axisSide[pad]), 0);
}

}  // namespace

Bindings defaultBindings(ActionTable table, const OwnCodes& own) {
  Bindings bindings;
  bindings.table = table;
  bindings.actions.resize(table.size());
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    for (size_t action = 0; action < table.size(); ++action) {
      if (own[key] != 0 && own[key] == table[action].code) {
        bindings.actions[action].inputs.push_back(key);
      }
    }
  }
  for (size_t action = 0; action < table.size(); ++action) {
    for (const int input : table[action].pads) {
      if (input != NO_INPUT) bindings.actions[action].inputs.push_back(input);
    }
  }
  return bindings;
}

int fixedActionOfKey(ActionTable table, const OwnCodes& own, int input) {
  if (input < 0 || input >= PHYSICAL_KEY_COUNT || own[input] == 0) return -1;
  for (size_t action = 0; action < table.size(); ++action) {
    if (table[action].fixed && table[action].code == own[input]) return static_cast<int>(action);
  }
  return -1;
}

int actionNamed(ActionTable table, const char* name) {
  for (size_t action = 0; action < table.size(); ++action) {
    if (std::strcmp(table[action].name, name) == 0) return static_cast<int>(action);
  }
  return -1;
}

void useBindings(InputState& input, const Bindings& bindings, const OwnCodes& own) {
  const ActionTable table = bindings.table;
  // Each pass below overrides the one before, so their order decides. Say an action with code 30
  // is bound only to a key whose own code is 48: that key reads as 30, and the key whose own code
  // is 30 reads as 0, or as 30 again if the action is fixed.
  std::fill(std::begin(input.codeOfInput), std::end(input.codeOfInput), 0);
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    if (!isActionCode(table, own[key])) input.codeOfInput[key] = own[key];
  }
  for (size_t action = 0; action < bindings.actions.size() && action < table.size(); ++action) {
    for (const int bound : bindings.actions[action].inputs) {
      if (bound >= 0 && bound < PHYSICAL_INPUT_COUNT) {
        input.codeOfInput[bound] = static_cast<unsigned char>(table[action].code);
      }
    }
  }
  for (int key = 0; key < PHYSICAL_KEY_COUNT; ++key) {
    if (fixedActionOfKey(table, own, key) >= 0) input.codeOfInput[key] = own[key];
  }
}

void forgetHeldKeys(InputState& input) {
  input.typedCount = 0;
  std::fill(std::begin(input.held), std::end(input.held), false);
  std::fill(std::begin(input.heldPerCode), std::end(input.heldPerCode), 0);
  // Code 0 stands for no code, so the loop starts at 1. The watcher is not told of these releases.
  for (int code = 1; code < KEY_COUNT; ++code) releaseKey(code);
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
      // A key held across a loss of focus is no longer marked in held, so its auto-repeat would
      // pass for a new press if repeats were let through.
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
      moveAxis(input, event.pad, event.control, event.value);
      break;
    case InputEvent::PAD_GONE:
      forgetPad(input, event.pad);
      break;
    case InputEvent::TEXT:
      if (input.focused && event.key >= 0x20 && event.key < 0x7F &&
          input.typedCount < static_cast<int>(sizeof input.typed)) {
        input.typed[input.typedCount++] = static_cast<char>(event.key);
      }
      break;
    case InputEvent::CLOSE:
      input.closeAsked = true;
      break;
  }
}

}  // namespace platform
