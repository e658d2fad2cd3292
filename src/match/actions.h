// The game's actions, once: the name the controls file gives each, the set-1 code the game reads
// for it, and the inputs it has by default. The platform binds keys and pads by this table and
// knows nothing else of players; the controls file and its tool read the same table.
#pragma once

#include "platform/input/bindings.h"
#include "platform/input/controls.h"

// The set-1 codes of the keys the game has always been played with.
inline constexpr int KEY_ESC = 1;
inline constexpr int KEY_R = 19;
inline constexpr int KEY_CTRL = 29;
inline constexpr int KEY_A = 30;
inline constexpr int KEY_D = 32;
inline constexpr int KEY_F = 33;
inline constexpr int KEY_G = 34;
inline constexpr int KEY_SPACE = 57;
inline constexpr int KEY_UP = 72;
inline constexpr int KEY_LEFT = 75;
inline constexpr int KEY_RIGHT = 77;
inline constexpr int KEY_DOWN = 80;
inline constexpr int KEY_M = 50;
inline constexpr int KEY_P = 25;

// A player's five actions follow each other in this order, green's first, then blue's.
enum GameAction {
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
  ACTION_MUTE,
  ACTION_PAUSE,
  GAME_ACTION_COUNT
};

inline constexpr int PLAYER_ACTION_COUNT = 5;

namespace game_actions {

using platform::ActionEntry;
using platform::PAD_A;
using platform::PAD_DPAD_DOWN;
using platform::PAD_DPAD_LEFT;
using platform::PAD_DPAD_RIGHT;
using platform::PAD_DPAD_UP;
using platform::PAD_LEFT_X;
using platform::PAD_LEFT_Y;
using platform::PAD_RIGHT_TRIGGER;
using platform::PAD_START;
using platform::padAxisInput;
using platform::padButtonInput;
using platform::PadDefaults;
using platform::padDefaults;

// A pad's button and the side of one of its axes, for one action.
constexpr PadDefaults buttonOrAxis(int pad, int button, int axis, bool positive) {
  return padDefaults({padButtonInput(pad, button), padAxisInput(pad, axis, positive)});
}

// Start on any pad pauses a match, and goes on from the result screen and the title as SPACE does
// (the frame driver and the title read a press of pause there as one of SPACE).
constexpr PadDefaults EVERY_START =
    padDefaults({padButtonInput(0, PAD_START), padButtonInput(1, PAD_START),
                 padButtonInput(2, PAD_START), padButtonInput(3, PAD_START)});
constexpr PadDefaults NO_PAD = padDefaults({});

// The first pad plays green, the second blue: the D-pad or the left stick to turn, accelerate and
// brake, A or the right trigger to fire. The keypad's 8/4/6/2 and both Ctrls come with the codes.
inline constexpr ActionEntry TABLE[GAME_ACTION_COUNT] = {
    {"green.left", KEY_LEFT, buttonOrAxis(0, PAD_DPAD_LEFT, PAD_LEFT_X, false)},
    {"green.right", KEY_RIGHT, buttonOrAxis(0, PAD_DPAD_RIGHT, PAD_LEFT_X, true)},
    {"green.accelerate", KEY_UP, buttonOrAxis(0, PAD_DPAD_UP, PAD_LEFT_Y, false)},
    {"green.brake", KEY_DOWN, buttonOrAxis(0, PAD_DPAD_DOWN, PAD_LEFT_Y, true)},
    {"green.fire", KEY_CTRL, buttonOrAxis(0, PAD_A, PAD_RIGHT_TRIGGER, true)},
    {"blue.left", KEY_D, buttonOrAxis(1, PAD_DPAD_LEFT, PAD_LEFT_X, false)},
    {"blue.right", KEY_G, buttonOrAxis(1, PAD_DPAD_RIGHT, PAD_LEFT_X, true)},
    {"blue.accelerate", KEY_R, buttonOrAxis(1, PAD_DPAD_UP, PAD_LEFT_Y, false)},
    {"blue.brake", KEY_F, buttonOrAxis(1, PAD_DPAD_DOWN, PAD_LEFT_Y, true)},
    {"blue.fire", KEY_A, buttonOrAxis(1, PAD_A, PAD_RIGHT_TRIGGER, true)},
    {"esc", KEY_ESC, NO_PAD, true},
    {"space", KEY_SPACE, NO_PAD, true},
    {"mute", KEY_M, NO_PAD},
    {"pause", KEY_P, EVERY_START},
};

}  // namespace game_actions

inline constexpr const platform::ActionEntry (&GAME_ACTIONS)[GAME_ACTION_COUNT] =
    game_actions::TABLE;

struct TankKeys {
  int turnLeft;
  int turnRight;
  int accelerate;
  int brake;
  int fire;
};

// The codes of the player whose five actions start at first (GREEN_LEFT or BLUE_LEFT).
constexpr TankKeys tankKeys(int first) {
  return {GAME_ACTIONS[first].code, GAME_ACTIONS[first + 1].code, GAME_ACTIONS[first + 2].code,
          GAME_ACTIONS[first + 3].code, GAME_ACTIONS[first + 4].code};
}

inline constexpr TankKeys GREEN_KEYS = tankKeys(GREEN_LEFT);
inline constexpr TankKeys BLUE_KEYS = tankKeys(BLUE_LEFT);

// The game's own settings that the controls file may hold besides the actions' bindings.
enum GameSetting { SETTING_NET_DELAY, GAME_SETTING_COUNT };
// The most ticks a network game's keys may be made to wait before they act.
inline constexpr int LONGEST_CHOSEN_INPUT_DELAY = 3;
inline constexpr platform::SettingEntry GAME_SETTINGS[GAME_SETTING_COUNT] = {
    {"net.delay", 0, LONGEST_CHOSEN_INPUT_DELAY, 0},
};
