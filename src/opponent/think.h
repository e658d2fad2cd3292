// The computer's mind: its memory of the match's frames and of its own inputs, and the choice of
// the inputs for the coming frame from what it saw a reaction delay ago.
#pragma once

#include "opponent/levels.h"
#include "opponent/random.h"
#include "opponent/sight.h"

struct MatchState;

// Frames remembered: more than the longest reaction delay and the frames before it that show how
// the other tank turns and speeds up. A power of two.
inline constexpr int MEMORY_FRAMES = 32;
static_assert(MEMORY_FRAMES > LONGEST_REACTION + 2, "the memory reaches back past the delay");

struct Mind {
  TankColour colour;
  Level level;
  Dice dice;
  int frames;  // frames of the match completed so far
  // seen[k % MEMORY_FRAMES]: the match after its frame k, the start for k = 0.
  Sight seen[MEMORY_FRAMES];
  // pressed[k % MEMORY_FRAMES]: its own inputs in frame k, which it knows without seeing them.
  TankInputs pressed[MEMORY_FRAMES];
  // quiet[k % MEMORY_FRAMES]: after frame k, the frames since a shot was last fired.
  int quiet[MEMORY_FRAMES];
  int plan;        // the way of driving it chose last
  int slipFrames;  // frames before its aim strays elsewhere
  double slipX;    // how far, in pixels, its idea of the other tank's place is off
  double slipY;
  double postX;  // where it means to get to when it has no line of fire
  double postY;
};

Mind newMind(TankColour colour, const Level& level);
// A new match, as its first frame found it. The dice are thrown afresh from the number of the
// match in the run and the colour, so a run repeats whatever came before it.
void beginMatch(Mind& mind, const MatchState& state, long matchNumber);
// A frame of the match is over; state is how it left the match.
void rememberFrame(Mind& mind, const MatchState& state);
// The inputs for the coming frame, remembered as pressed in it.
TankInputs think(Mind& mind);
