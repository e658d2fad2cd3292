// Input as a backend hands it over, turned into the set-1 key table the program reads. No window
// system here: a backend translates its own events into InputEvents, and this layer keeps what a
// physical key means, folds several keys onto one code and gates everything on the focus.
#pragma once

#include "platform/screen_state.h"

namespace platform {

// Physical keys are numbered by their USB HID usage on the keyboard page, which is how SDL numbers
// its scancodes: a key is named by its place on the board, not by what the layout prints on it.
inline constexpr int PHYSICAL_KEY_COUNT = 512;

struct InputEvent {
  enum Kind { KEY, FOCUS_LOST, FOCUS_GAINED };
  Kind kind = KEY;
  int key = 0;          // KEY: the physical key
  bool down = false;    // KEY: pressed (true) or released
  bool repeat = false;  // KEY: the window system's auto-repeat of a held key
};

struct InputState {
  // The set-1 code each physical key reads as, 0 for none. Several keys may share a code (both
  // Ctrls, the arrows and the keypad's 8/4/6/2): the code is down while any of them is.
  unsigned char codeOfKey[PHYSICAL_KEY_COUNT] = {};
  bool held[PHYSICAL_KEY_COUNT] = {};  // physical keys down, as far as focused events tell
  int heldPerCode[KEY_COUNT] = {};     // how many held keys fold onto each code
  bool focused = true;                 // until the window system says otherwise
};

// Applies one event to the shared key table; the caller holds the screen's mutex. Focus is kept by
// our own count of events rather than the window system's idea of the keyboard, so that no key can
// stay down while the window is in the background: losing the focus lets every key go, and keys
// pressed elsewhere are not seen when it comes back.
void applyInputEvent(InputState& input, const InputEvent& event);

// Every key up, every latch cleared; the caller holds the screen's mutex.
void forgetHeldKeys(InputState& input);

}  // namespace platform
