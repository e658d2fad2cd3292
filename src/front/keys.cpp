/*
 * Joins the names of the inputs bound to each tank's actions into text for the screens; nameOf is
 * passed in, so the joining does not depend on the controls in force.
 */
#include "front/keys.h"

#include "platform/input/door.h"

BoundNames boundNames(const platform::Bindings& bindings, std::string (*nameOf)(int input)) {
  BoundNames names;
  constexpr int FIRSTS[COLOUR_COUNT] = {GREEN_LEFT, BLUE_LEFT};
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    for (int action = 0; action < PLAYER_ACTION_COUNT; ++action) {
      const size_t index = static_cast<size_t>(FIRSTS[colour] + action);
      std::string& joined = names.tanks[colour][action];
      // Bindings with fewer actions than the game give "-" for the rest.
      if (index < bindings.actions.size()) {
        for (const int input : bindings.actions[index].inputs) {
          const std::string name = nameOf(input);
          if (name.empty()) continue;
          if (!joined.empty()) joined += ", ";
          joined += name;
        }
      }
      if (joined.empty()) joined.push_back('-');
    }
  }
  return names;
}

BoundNames boundNamesInForce() {
  return boundNames(platform::playerControls().bindings, platform::playerInputName);
}
