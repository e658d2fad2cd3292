// The keys the game's own screens read, as presses: a key counts when it goes down, so that a key
// still held from the screen before (the ESC that left a match) does nothing until it is pressed
// again. Read by the game's actions where there is one, so the controls file counts.
#pragma once

#include <string>

enum FrontKey {
  FRONT_SPACE,  // SPACE, or pause (a pad's Start)
  FRONT_ESC,
  FRONT_LEFT,   // either tank's left
  FRONT_RIGHT,  // either tank's right
  FRONT_ENTER,
  FRONT_BACKSPACE,
  FRONT_PAUSE,
  FRONT_KEY_COUNT
};

struct FrontPresses {
  bool pressed[FRONT_KEY_COUNT];
  std::string typed;  // the text typed since the last look
  bool any() const;   // any key at all, a typed character included
};

struct FrontKeys {
  bool held[FRONT_KEY_COUNT];
};

// What is held now, without counting it as pressed: a screen starts with this.
FrontKeys frontKeysNow();

// The presses since the last look.
FrontPresses readFrontPresses(FrontKeys& keys);
