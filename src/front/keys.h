// The keys and pad inputs bound to each player's actions now, in the words of the controls file,
// for the screens that show them (the title, the pause panel).
#pragma once

#include <string>

#include "match/actions.h"
#include "match/colour.h"
#include "platform/input/bindings.h"

struct BoundNames {
  // Each of a tank's five actions, its inputs joined by ", "; "-" for an action left with none.
  std::string tanks[COLOUR_COUNT][PLAYER_ACTION_COUNT];
};

// The bindings' inputs by name: nameOf gives "" for an input without one, which is left out.
BoundNames boundNames(const platform::Bindings& bindings, std::string (*nameOf)(int input));

// The same for the controls in force.
BoundNames boundNamesInForce();
