// The one door by which input reaches the program. Both backends hand every event of their devices
// to feedInput, so bindings, folding, focus and the tap latch run the same under a window and
// under a script; the program reads the devices' part of each tick through readActions. Sources
// other than the devices (the computer, the other machine of a network game) never come through
// here: they hand their part of a tick to the program themselves.
#pragma once

#include <cstddef>
#include <string>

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

// --- For the program's own screens, at any time

// Typed text is taken while a screen asks for it (on), and not in a match (off, as the window
// starts), where an input method of the window system would only stand between keys and game.
void acceptTypedText(bool on);

// The printable ASCII characters typed since the last call (or since forgetKeyPresses) while
// typed text was taken, as the keyboard's layout makes them, whatever the bindings: at most
// capacity - 1 of them, then a NUL. Their number.
size_t takeTypedText(char* out, size_t capacity);

// True once the window system has asked the program to close (a window's close button), for
// good; never on the headless backend unless a test asks.
bool quitRequested();

// False while the window is in the background, when every input of the devices is let go.
bool devicesFocused();

// The controls in force as the backend read them (the player's controls file over the defaults of
// the actions in use; the defaults alone on the headless backend), and the words that file names
// a physical input by ("Right Shift", "pad1:a"; "" for a key without a name).
const LoadedControls& playerControls();
std::string playerInputName(int input);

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
