// A small keyboard and pad naming of our own for the input layer's tests, which run without SDL:
// a few keys with their HID usages, their own set-1 codes and names, and SDL's pad words.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/input/controls.h"
#include "platform/input/input.h"
// The game's own actions: the tests read controls files as the game would.
#include "match/actions.h"

namespace fakeinputs {

// Physical keys by their HID usage, as SDL numbers its scancodes.
constexpr int KEY_A = 4;
constexpr int KEY_D = 7;
constexpr int KEY_Q = 20;
constexpr int KEY_ESCAPE = 41;
constexpr int KEY_SPACE = 44;
constexpr int KEY_COMMA = 54;
// KEYS gives it code 0, so tests can use it as a key that exists and has a name but reads as
// nothing.
constexpr int KEY_F13 = 104;  // no code of its own
constexpr int KEY_RIGHT = 79;
constexpr int KEY_LEFT = 80;
constexpr int KEY_UP = 82;
constexpr int KEY_KEYPAD_4 = 92;
constexpr int KEY_KEYPAD_8 = 96;
constexpr int KEY_KEYPAD_0 = 98;
constexpr int KEY_KEYPAD_HASH = 204;
constexpr int KEY_LEFT_CTRL = 224;
constexpr int KEY_RIGHT_SHIFT = 229;
constexpr int KEY_RIGHT_CTRL = 228;

// Codes and usages are separate numberings that overlap: 54 is the comma's usage but Right Shift's
// code, and 82 is Up's usage but Keypad 0's code. Both are plain ints, so the compiler won't catch
// a mix-up; keep the KEY_ and CODE_ prefixes right.
constexpr int CODE_ESC = 1;
constexpr int CODE_Q = 16;
constexpr int CODE_P = 25;
constexpr int CODE_CTRL = 29;
constexpr int CODE_A = 30;
constexpr int CODE_D = 32;
constexpr int CODE_G = 34;
constexpr int CODE_COMMA = 51;
constexpr int CODE_RIGHT_SHIFT = 54;
constexpr int CODE_SPACE = 57;
constexpr int CODE_UP = 72;
constexpr int CODE_LEFT = 75;
constexpr int CODE_RIGHT = 77;
constexpr int CODE_KEYPAD_0 = 82;

// One row ties a usage to its code and its name. Code 0 stands for no code, and two rows may share
// a code but not a usage, since the lookups stop at the first match.
struct FakeKey {
  int key;
  int code;
  const char* name;
};

// Both Ctrls carry code 29, and Keypad 4 and Keypad 8 carry the codes of Left and Up, which gives
// the tests keys that fold into one code.
inline constexpr FakeKey KEYS[] = {
    {KEY_A, CODE_A, "A"},
    {KEY_D, CODE_D, "D"},
    {KEY_Q, CODE_Q, "Q"},
    {KEY_ESCAPE, CODE_ESC, "Escape"},
    {KEY_SPACE, CODE_SPACE, "Space"},
    {KEY_COMMA, CODE_COMMA, ","},
    {KEY_F13, 0, "F13"},
    {KEY_RIGHT, CODE_RIGHT, "Right"},
    {KEY_LEFT, CODE_LEFT, "Left"},
    {KEY_UP, CODE_UP, "Up"},
    {KEY_KEYPAD_4, CODE_LEFT, "Keypad 4"},
    {KEY_KEYPAD_8, CODE_UP, "Keypad 8"},
    {KEY_KEYPAD_0, CODE_KEYPAD_0, "Keypad 0"},
    {KEY_KEYPAD_HASH, 0, "Keypad #"},
    {KEY_LEFT_CTRL, CODE_CTRL, "Left Ctrl"},
    {KEY_RIGHT_SHIFT, CODE_RIGHT_SHIFT, "Right Shift"},
    {KEY_RIGHT_CTRL, CODE_CTRL, "Right Ctrl"},
};

// The position is the button's number in both directions, so the order must follow the platform's
// PAD_ button constants. A list shorter than PAD_BUTTON_COUNT would still compile, leaving null
// pointers at its end that indexOf cannot compare.
inline constexpr const char* BUTTON_NAMES[platform::PAD_BUTTON_COUNT] = {"a",
                                                                         "b",
                                                                         "x",
                                                                         "y",
                                                                         "back",
                                                                         "guide",
                                                                         "start",
                                                                         "leftstick",
                                                                         "rightstick",
                                                                         "leftshoulder",
                                                                         "rightshoulder",
                                                                         "dpup",
                                                                         "dpdown",
                                                                         "dpleft",
                                                                         "dpright",
                                                                         "misc1",
                                                                         "paddle1",
                                                                         "paddle2",
                                                                         "paddle3",
                                                                         "paddle4",
                                                                         "touchpad"};
// Ordered by axis number under the same rule as the buttons, with the two triggers after the four
// stick axes.
inline constexpr const char* AXIS_NAMES[platform::PAD_AXIS_COUNT] = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

// Turns KEYS into a table indexed by usage, so own[224] and own[228] both become 29.
inline platform::OwnCodes ownCodes() {
  // The braces zero the table first, so a key that KEYS doesn't list has code 0, the same as F13.
  platform::OwnCodes own{};
  for (const FakeKey& key : KEYS)
    own[static_cast<size_t>(key.key)] = static_cast<unsigned char>(key.code);
  return own;
}

// N comes from the array itself, so the search covers exactly its entries. The match is exact,
// case included: "dpup" gives 11 in BUTTON_NAMES.
template <size_t N>
int indexOf(const char* const (&names)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  // 0 is a real position, that of button "a", so a miss has to be negative.
  return -1;
}

// The initialisers fill InputNames by position: key, button and axis from a name, then the name of
// each from its number. The static is built on the first call and lives until the program ends, so
// callers may keep the reference.
inline const platform::InputNames& names() {
  static const platform::InputNames theNames = {
      [](std::string_view name) {
        for (const FakeKey& key : KEYS) {
          // Only the table's side is normalised here, so the caller must pass a name that has
          // already been through normalizedName.
          if (platform::normalizedName(key.name) == name) return key.key;
        }
        return -1;
      },
      [](std::string_view name) { return indexOf(BUTTON_NAMES, name); },
      [](std::string_view name) { return indexOf(AXIS_NAMES, name); },
      [](int physical) -> std::string {
        for (const FakeKey& key : KEYS) {
          if (key.key == physical) return key.name;
        }
        // An unknown key gives an empty name. The button and axis lookups below index their arrays
        // directly, so their callers must pass a number in range.
        return "";
      },
      [](int button) -> std::string { return BUTTON_NAMES[button]; },
      [](int axis) -> std::string { return AXIS_NAMES[axis]; },
  };
  return theNames;
}

}  // namespace fakeinputs
