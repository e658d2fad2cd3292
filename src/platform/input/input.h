// Input as a backend hands it over, turned into the set-1 key table the program reads. No window
// system here: a backend translates its own events into InputEvents, and this layer keeps what
// each physical input means (the binding table), folds several inputs onto one code, turns a
// pad's sticks and triggers into presses and gates everything on the focus.
#pragma once

#include "platform/input/bindings.h"
#include "platform/input/physical.h"
#include "platform/screen_state.h"

namespace platform {

// --- Events and the state they change

struct InputEvent {
  // TEXT: a character typed, as the window system's keyboard layout makes it; CLOSE: the window
  // system asks the program to close (its window's close button).
  enum Kind { KEY, PAD_BUTTON, PAD_AXIS, PAD_GONE, FOCUS_LOST, FOCUS_GAINED, TEXT, CLOSE };
  Kind kind = KEY;
  int key = 0;          // KEY: the physical key; TEXT: the character's byte
  int pad = 0;          // PAD_*: the pad's slot
  int control = 0;      // PAD_BUTTON: the button; PAD_AXIS: the axis
  int value = 0;        // PAD_AXIS: its position
  bool down = false;    // KEY, PAD_BUTTON: pressed (true) or released
  bool repeat = false;  // KEY: the window system's auto-repeat of a held key
};

struct InputState {
  // The set-1 code each physical input reads as, 0 for none. Several inputs may share a code (both
  // Ctrls, the arrows and the keypad's 8/4/6/2, a pad's D-pad and stick): the code is down while
  // any of them is.
  unsigned char codeOfInput[PHYSICAL_INPUT_COUNT] = {};
  bool held[PHYSICAL_INPUT_COUNT] = {};  // inputs down, as far as focused events tell
  int heldPerCode[KEY_COUNT] = {};       // how many held inputs fold onto each code
  // Which side each pad axis is on (-1, 0 or 1), as the hysteresis last left it. It follows the
  // axis whatever the focus, as a physical key's place does.
  signed char axisSide[PAD_SLOTS][PAD_AXIS_COUNT] = {};
  bool focused = true;  // until the window system says otherwise
  // The printable ASCII characters typed while focused and not yet taken by the program, for a
  // screen that asks for an address; what does not fit is dropped.
  char typed[64] = {};
  int typedCount = 0;
  bool closeAsked = false;  // once asked, for good
  // Told of every press and release of a physical input that the focus lets through, whatever it
  // reads as; for a tool that names inputs. Called with the screen's mutex held.
  void (*watcher)(int input, bool down) = nullptr;
};

// Fills the binding table: every input of an action reads as the action's code; a key bound to
// none reads as its own code unless that is an action's code (then it reads as nothing, since the
// bindings took it away); the own keys of fixed actions read as themselves whatever else is bound.
// Pad inputs bound to nothing read as nothing.
void useBindings(InputState& input, const Bindings& bindings, const OwnCodes& own);

// Applies one event to the shared key table; the caller holds the screen's mutex. Focus is kept by
// our own count of events rather than the window system's idea of the keyboard, so that no input
// can stay down while the window is in the background: losing the focus lets every input go, and
// inputs pressed elsewhere are not seen when it comes back. A pad that is gone lets go of all it
// held.
void applyInputEvent(InputState& input, const InputEvent& event);

// Every input of the devices up, every latch of theirs cleared; the caller holds the screen's
// mutex.
void forgetHeldKeys(InputState& input);

}  // namespace platform
