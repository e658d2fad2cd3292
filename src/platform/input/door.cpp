/*
 * Keeps a single record of the action table, the settings and the device input state, where
 * backends and program meet. Events enter by feedInput; readActions and takeTypedText take the
 * results out and use them up. Calls that read input values lock the screen's mutex themselves,
 * while bindInputs, feedInput and inputBehindDoor leave that to the caller.
 */
#include "platform/input/door.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio.h"
#include "platform/backend.h"
#include "platform/screen_access.h"

namespace platform {
namespace {

struct Door {
  ActionTable actions;
  SettingTable settings;
  ProgramSettings values;
  InputState input;  // under the screen's mutex
  long tick = 0;
};

Door& door() {
  static Door theDoor;
  return theDoor;
}

}  // namespace

void useActions(ActionTable actions) {
  door().actions = actions;
}

ActionTable actionsInUse() {
  return door().actions;
}

// The values fall back to the new table's defaults, so useSettingValues has to come after this
// call.
void useSettings(SettingTable settings) {
  door().settings = settings;
  door().values = defaultSettings(settings);
}

SettingTable settingsInUse() {
  return door().settings;
}

int settingValue(size_t index) {
  return index < MAX_SETTINGS ? door().values.values[index] : 0;
}

void useSettingValues(const ProgramSettings& values) {
  door().values = values;
}

void readActions(bool* down) {
  // One hold for all of them, so that no event falls between two codes of the same tick.
  ScreenCallGuard guard;
  SharedScreen& screen = sharedScreen();
  const ActionTable actions = door().actions;
  for (size_t i = 0; i < actions.size(); ++i) {
    const int code = actions[i].code;
    // Such a code reads as up, but its slot is still written, so the caller need not clear down
    // first.
    if (code <= 0 || code >= KEY_COUNT) {
      down[i] = false;
      continue;
    }
    down[i] = screen.keyDown[code] || screen.keyTapped[code];
    // The first read of a code uses up its latch, so a tap shorter than a tick counts once.
    screen.keyTapped[code] = false;
  }
}

void bindInputs(const Bindings& bindings, const OwnCodes& own) {
  useBindings(door().input, bindings, own);
}

void feedInput(const InputEvent& event) {
  applyInputEvent(door().input, event);
}

void acceptTypedText(bool on) {
  backendAcceptText(on);
}

size_t takeTypedText(char* out, size_t capacity) {
  if (capacity == 0) return 0;
  ScreenCallGuard guard;
  InputState& input = door().input;
  // One byte is kept for the NUL: with 10 characters waiting and a capacity of 8, 7 are copied and
  // the other 3 are dropped by the reset below.
  const size_t count = std::min(static_cast<size_t>(input.typedCount), capacity - 1);
  std::memcpy(out, input.typed, count);
  out[count] = '\0';
  input.typedCount = 0;
  return count;
}

bool quitRequested() {
  ScreenCallGuard guard;
  return door().input.closeAsked;
}

bool devicesFocused() {
  ScreenCallGuard guard;
  return door().input.focused;
}

const LoadedControls& playerControls() {
  return backendControls();
}

std::string playerInputName(int input) {
  return backendInputName(input);
}

InputState& inputBehindDoor() {
  return door().input;
}

long currentTick() {
  return door().tick;
}

void endTick() {
  platform::markSoundTick();
  ++door().tick;
}

}  // namespace platform
