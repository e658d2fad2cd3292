// One tick's inputs: the one record every player source fills, and the only thing besides the state
// that the step reads.
#pragma once

#include "match/colour.h"

// A tank's five actions in one tick.
struct TankInputs {
  bool turnLeft;
  bool turnRight;
  bool accelerate;
  bool brake;
  bool fire;
};

struct TickInput {
  TankInputs tanks[COLOUR_COUNT];
  bool esc;    // leave: the frame driver ends the run before the tick is stepped
  bool space;  // on the result screen, the next match
  bool mute;   // held this tick; the sound turns a press of it into a toggle
  // Held this tick by either player: the frame driver turns a press of it into a pause of the
  // match, or into going on; on the result screen it reads as SPACE.
  bool pause;
  // In network play, whose it was: the players that held pause, by the colour each plays.
  bool pauseOf[COLOUR_COUNT];
};
