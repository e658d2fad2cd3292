// The physical inputs the input layer tells apart: every key a backend knows, then four pads'
// buttons and axis halves, all in one numbering, so that a binding is one number whatever it binds.
#pragma once

namespace platform {

// Keys come first, numbered by the backend: the SDL backend by USB HID usage on the keyboard page,
// which is how SDL numbers its scancodes (a key is named by its place on the board, not by what
// the layout prints on it); the headless backend by the set-1 codes its scripts name. After the
// keys come the pads' inputs, PAD_INPUT_COUNT for each pad: its buttons, then each axis as two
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

}  // namespace platform
