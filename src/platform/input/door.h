// The one door by which input reaches the program. Both backends hand every event of their devices
// to feedInput, so bindings, folding, focus and the tap latch run the same under a window and
// under a script; the program reads the devices' part of each tick through readActions. Sources
// other than the devices (the computer, the other machine of a network game) never come through
// here: they hand their part of a tick to the program themselves.
#pragma once

#include "platform/input/bindings.h"
#include "platform/input/controls.h"
#include "platform/input/input.h"

namespace platform {

// --- For the program, before it opens the screen

// The program's actions, which the backends bind their devices' inputs by. Without them every key
// reads as its own code and no pad input reads as anything.
void useActions(ActionTable actions);
ActionTable actionsInUse();

// The program's own settings that the player's controls file may set, and their values: the
// defaults, until a backend that reads the player's file has read it (a window's, when the screen
// opens; never the headless one's).
void useSettings(SettingTable settings);
SettingTable settingsInUse();
int settingValue(size_t index);
// For the backend that read the file.
void useSettingValues(const ProgramSettings& values);

// --- For the program, each tick

// Whether each action of the table in use is down, in the table's order, read at once as
// keyState reads each code: held, or pressed and let go since it was last read. down holds one
// entry for each action.
void readActions(bool* down);

// --- For the backends

// The bindings the devices' inputs read by; the caller holds the screen's mutex or nothing runs
// yet.
void bindInputs(const Bindings& bindings, const OwnCodes& own);
// One event of the devices; the caller holds the screen's mutex.
void feedInput(const InputEvent& event);
// The input state behind the door, for a backend's own use under the screen's mutex (a tool's
// watcher, the held inputs a script compares with).
InputState& inputBehindDoor();

// --- The loop's pauses

// The number of pauses the program has made so far (sleepMs calls, 0 ms included).
long currentTick();

// The end of a pause: run by sleepMs, whatever its length.
void endTick();

}  // namespace platform
