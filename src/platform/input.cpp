#include "platform/input.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

void applyKey(InputState& input, int key, bool down) {
  if (key < 0 || key >= PHYSICAL_KEY_COUNT) return;
  const int code = input.codeOfKey[key];
  if (code == 0 || input.held[key] == down) return;
  input.held[key] = down;
  int& count = input.heldPerCode[code];
  count += down ? 1 : -1;
  // The code changes only with the first key down and the last key up.
  if (count == (down ? 1 : 0)) keyEvent(code, down);
}

}  // namespace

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
      if (input.focused && !event.repeat) applyKey(input, event.key, event.down);
      break;
  }
}

}  // namespace platform
