#include "platform/input/door.h"

#include <iterator>

#include "platform/audio/audio.h"
#include "platform/screen_access.h"

namespace platform {
namespace {

struct Hook {
  TickHook hook;
  void* context;
};

struct Door {
  ActionTable actions;
  InputState input;  // under the screen's mutex
  // The claimed codes' states for the next tick; the program's thread's own.
  bool next[KEY_COUNT] = {};
  Hook hooks[MAX_TICK_HOOKS] = {};
  int hookCount = 0;
  long tick = 0;
};

Door& door() {
  static Door theDoor;
  return theDoor;
}

bool validCode(int code) {
  return code > 0 && code < KEY_COUNT;
}

}  // namespace

void useActions(ActionTable actions) {
  door().actions = actions;
}

ActionTable actionsInUse() {
  return door().actions;
}

void bindInputs(const Bindings& bindings, const OwnCodes& own) {
  useBindings(door().input, bindings, own);
}

void feedInput(const InputEvent& event) {
  applyInputEvent(door().input, event);
}

InputState& inputBehindDoor() {
  return door().input;
}

void claimCode(int code) {
  if (!validCode(code)) return;
  ScreenCallGuard guard;
  InputState& input = door().input;
  if (input.claimed[code]) return;
  input.claimed[code] = true;
  // What the devices hold of it now is theirs to sample; the program sees the code up.
  input.deviceDown[code] = input.heldPerCode[code] > 0;
  input.deviceTapped[code] = false;
  releaseKey(code);
  door().next[code] = false;
}

void releaseCode(int code) {
  if (!validCode(code)) return;
  ScreenCallGuard guard;
  InputState& input = door().input;
  if (!input.claimed[code]) return;
  input.claimed[code] = false;
  input.deviceDown[code] = false;
  input.deviceTapped[code] = false;
  releaseKey(code);
  if (input.heldPerCode[code] > 0) keyEvent(code, true);
}

void setCodeForNextTick(int code, bool down) {
  if (validCode(code)) door().next[code] = down;
}

void liftCode(int code) {
  if (!validCode(code)) return;
  ScreenCallGuard guard;
  if (!door().input.claimed[code]) return;
  // The latch goes too: a tap set for a tick that is over means nothing any more.
  releaseKey(code);
  door().next[code] = false;
}

bool sampleDevices(int code) {
  ScreenCallGuard guard;
  return sampleDeviceCode(door().input, code);
}

bool addTickHook(TickHook hook, void* context) {
  Door& our = door();
  if (hook == nullptr || our.hookCount == MAX_TICK_HOOKS) return false;
  our.hooks[our.hookCount++] = {hook, context};
  return true;
}

void removeTickHook(TickHook hook, void* context) {
  Door& our = door();
  int kept = 0;
  for (int i = 0; i < our.hookCount; ++i) {
    if (our.hooks[i].hook != hook || our.hooks[i].context != context)
      our.hooks[kept++] = our.hooks[i];
  }
  our.hookCount = kept;
}

long currentTick() {
  return door().tick;
}

void endTick() {
  platform::markSoundTick();
  Door& our = door();
  ++our.tick;
  for (int i = 0; i < our.hookCount; ++i) our.hooks[i].hook(our.hooks[i].context, our.tick);
  ScreenCallGuard guard;
  const SharedScreen& screen = sharedScreen();
  for (int code = 1; code < KEY_COUNT; ++code) {
    // As a key's: only a change is an event, so a code held on for many ticks is pressed once.
    if (our.input.claimed[code] && screen.keyDown[code] != our.next[code]) {
      keyEvent(code, our.next[code]);
    }
  }
}

}  // namespace platform
