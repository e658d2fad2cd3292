// Input as a backend hands it over, turned into the set-1 key table the program reads. No window
// system here: a backend translates its own events into InputEvents, and this layer keeps what
// each physical input means (the binding table), folds several inputs onto one code, turns a
// pad's sticks and triggers into presses and gates everything on the focus.
#pragma once

#include <array>
#include <vector>

#include "platform/screen_state.h"

namespace platform {

// --- Physical inputs
//
// Keys are numbered by their USB HID usage on the keyboard page, which is how SDL numbers its
// scancodes: a key is named by its place on the board, not by what the layout prints on it. After
// the keys come the pads' inputs, PAD_INPUT_COUNT for each pad: its buttons, then each axis as two
// halves (its negative side, then its positive side). A trigger only has the positive side.
inline constexpr int PHYSICAL_KEY_COUNT = 512;
inline constexpr int PAD_SLOTS = 4;  // pad1 to pad4, in the order they were seen

// Buttons and axes in the order of SDL's game controller, which numbers every pad alike.
enum PadButton {
  PAD_A,
  PAD_B,
  PAD_X,
  PAD_Y,
  PAD_BACK,
  PAD_GUIDE,
  PAD_START,
  PAD_LEFT_STICK,
  PAD_RIGHT_STICK,
  PAD_LEFT_SHOULDER,
  PAD_RIGHT_SHOULDER,
  PAD_DPAD_UP,
  PAD_DPAD_DOWN,
  PAD_DPAD_LEFT,
  PAD_DPAD_RIGHT,
  PAD_MISC1,
  PAD_PADDLE1,
  PAD_PADDLE2,
  PAD_PADDLE3,
  PAD_PADDLE4,
  PAD_TOUCHPAD,
  PAD_BUTTON_COUNT
};
enum PadAxis {
  PAD_LEFT_X,
  PAD_LEFT_Y,  // negative is up
  PAD_RIGHT_X,
  PAD_RIGHT_Y,
  PAD_LEFT_TRIGGER,  // 0 at rest, positive when pulled
  PAD_RIGHT_TRIGGER,
  PAD_AXIS_COUNT
};
constexpr bool isTrigger(int axis) {
  return axis == PAD_LEFT_TRIGGER || axis == PAD_RIGHT_TRIGGER;
}

inline constexpr int PAD_INPUT_COUNT = PAD_BUTTON_COUNT + 2 * PAD_AXIS_COUNT;
inline constexpr int PHYSICAL_INPUT_COUNT = PHYSICAL_KEY_COUNT + PAD_SLOTS * PAD_INPUT_COUNT;

// The pad's input number index: its buttons from 0, its axis halves from PAD_BUTTON_COUNT.
constexpr int padInput(int pad, int index) {
  return PHYSICAL_KEY_COUNT + pad * PAD_INPUT_COUNT + index;
}
constexpr int padButtonInput(int pad, int button) {
  return padInput(pad, button);
}
constexpr int padAxisInput(int pad, int axis, bool positive) {
  return padInput(pad, PAD_BUTTON_COUNT + 2 * axis + (positive ? 1 : 0));
}

// A stick reads as pressed from PAD_AXIS_PRESS on and lets go only below PAD_AXIS_RELEASE, so that
// neither a resting stick nor one held near the threshold flickers. Axes run from -32768 to 32767.
inline constexpr int PAD_AXIS_PRESS = 16000;
inline constexpr int PAD_AXIS_RELEASE = 10000;

// --- The game's inputs and their bindings

enum Action {
  GREEN_LEFT,
  GREEN_RIGHT,
  GREEN_ACCELERATE,
  GREEN_BRAKE,
  GREEN_FIRE,
  BLUE_LEFT,
  BLUE_RIGHT,
  BLUE_ACCELERATE,
  BLUE_BRAKE,
  BLUE_FIRE,
  ACTION_ESC,
  ACTION_SPACE,
  ACTION_COUNT
};

struct ActionInfo {
  const char* name;  // as the controls file names it
  int code;          // the set-1 code the program reads
};

inline constexpr ActionInfo ACTIONS[ACTION_COUNT] = {
    {"green.left", 75},
    {"green.right", 77},
    {"green.accelerate", 72},
    {"green.brake", 80},
    {"green.fire", 29},
    {"blue.left", 32},
    {"blue.right", 34},
    {"blue.accelerate", 19},
    {"blue.brake", 33},
    {"blue.fire", 30},
    {"esc", 1},
    {"space", 57},
};

inline constexpr int MAX_INPUTS_PER_ACTION = 16;

struct ActionBinding {
  std::vector<int> inputs;  // physical inputs, in the order they were named
  int line = 0;             // the controls file's line it came from; 0 for the defaults
};

struct Bindings {
  std::array<ActionBinding, ACTION_COUNT> actions;
};

// The set-1 code each physical key reads as by itself, 0 for none; the backend knows it.
using OwnCodes = std::array<unsigned char, PHYSICAL_KEY_COUNT>;

// The game's controls as they always were: every key whose own code is an action's code is bound
// to it (both Ctrls fire, the keypad's 8/4/6/2 drive green), and the first pad plays green, the
// second blue (D-pad or left stick to turn, accelerate and brake, A or the right trigger to fire),
// Start on any pad reads as SPACE.
Bindings defaultBindings(const OwnCodes& own);

// True for the keys that always keep their action: ESC's and SPACE's own, so that nobody can
// lock themselves out.
bool isFixedKey(const OwnCodes& own, int input);

// --- Events and the state they change

struct InputEvent {
  enum Kind { KEY, PAD_BUTTON, PAD_AXIS, PAD_GONE, FOCUS_LOST, FOCUS_GAINED };
  Kind kind = KEY;
  int key = 0;          // KEY: the physical key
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
  // Told of every press and release of a physical input that the focus lets through, whatever it
  // reads as; for a tool that names inputs. Called with the screen's mutex held.
  void (*watcher)(int input, bool down) = nullptr;
};

// Fills the binding table: every input of an action reads as the action's code; a key bound to
// none reads as its own code unless that is an action's code (then it reads as nothing, since the
// bindings took it away); ESC's and SPACE's own keys read as themselves whatever else is bound.
// Pad inputs bound to nothing read as nothing.
void useBindings(InputState& input, const Bindings& bindings, const OwnCodes& own);

// Applies one event to the shared key table; the caller holds the screen's mutex. Focus is kept by
// our own count of events rather than the window system's idea of the keyboard, so that no input
// can stay down while the window is in the background: losing the focus lets every input go, and
// inputs pressed elsewhere are not seen when it comes back. A pad that is gone lets go of all it
// held.
void applyInputEvent(InputState& input, const InputEvent& event);

// Every input up, every latch cleared; the caller holds the screen's mutex.
void forgetHeldKeys(InputState& input);

}  // namespace platform
