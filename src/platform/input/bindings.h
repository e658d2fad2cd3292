// The binding table: which physical inputs read as each of the program's actions. The actions
// themselves are the program's (their names, the codes it reads, their default inputs); this
// layer takes them as a table and knows nothing of what they mean.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/input/physical.h"

namespace platform {

inline constexpr int NO_INPUT = -1;
inline constexpr int MAX_DEFAULT_PAD_INPUTS = PAD_SLOTS;

// The pad inputs an action has by default, NO_INPUT after the last.
using PadDefaults = std::array<int, MAX_DEFAULT_PAD_INPUTS>;

constexpr PadDefaults padDefaults(std::initializer_list<int> inputs) {
  PadDefaults defaults{};
  defaults.fill(NO_INPUT);
  size_t next = 0;
  for (const int input : inputs) defaults[next++] = input;
  return defaults;
}

struct ActionEntry {
  const char* name;  // as the controls file names it
  int code;          // the set-1 code the program reads; every key whose own code it is binds to it
  PadDefaults pads;  // the pad inputs bound to it by default
  // Its own keys stay bound to it whatever the controls file says, so that nobody can lock
  // themselves out of leaving or going on.
  bool fixed = false;
};

using ActionTable = std::span<const ActionEntry>;

inline constexpr int MAX_INPUTS_PER_ACTION = 16;

struct ActionBinding {
  std::vector<int> inputs;  // physical inputs, in the order they were named
  int line = 0;             // the controls file's line it came from; 0 for the defaults
};

struct Bindings {
  ActionTable table;                   // the actions bound
  std::vector<ActionBinding> actions;  // one for each action of the table, in its order
};

// The set-1 code each physical key reads as by itself, 0 for none; the backend knows it.
using OwnCodes = std::array<unsigned char, PHYSICAL_KEY_COUNT>;

// The table's own defaults: every key whose own code is an action's code is bound to it (so both
// Ctrls of a keyboard bind to the action of Ctrl's code), and each action's pad inputs.
Bindings defaultBindings(ActionTable table, const OwnCodes& own);

// The fixed action whose own key input is, -1 for an input that is no such key.
int fixedActionOfKey(ActionTable table, const OwnCodes& own, int input);

// The action whose name is name exactly, -1 for none.
int actionNamed(ActionTable table, const char* name);

}  // namespace platform
