#include "platform/input/door.h"

#include "platform/audio/audio.h"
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
    if (code <= 0 || code >= KEY_COUNT) {
      down[i] = false;
      continue;
    }
    down[i] = screen.keyDown[code] || screen.keyTapped[code];
    screen.keyTapped[code] = false;
  }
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

long currentTick() {
  return door().tick;
}

void endTick() {
  platform::markSoundTick();
  ++door().tick;
}

}  // namespace platform
