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

// How it goes about one match, thrown from the match's dice as the match begins: what a player
// sees it do, never what it sees. So no opening of its, and no way round the bird, is the same in
// every match, while every level still sees as late and aims as well as it does.
struct Manner {
  double firstX;  // where it heads first, in its own half: its tank's centre there
  double firstY;
  int openingFrames;    // how long it keeps to that at most
  int startFrames;      // how long it waits before it drives off
  double openingSpeed;  // how fast it drives there
  int roundWay;         // +1 or -1: the way round the bird it takes
  double range;         // how near it likes its post, as a share of the usual distance
  int holdFrames;       // frames it holds its place without firing before it moves on
  int keepFrames;       // frames it keeps a post before it weighs every place afresh
  double changeCost;    // what a change of its way of driving costs it
  double orbitTurn;     // how far round the bird it goes without a shot before it leaves
  int awayFrames;       // how long it keeps away from the bird then
  double flank;         // how much wider of the bird than it must a line it drives to passes
};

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
  Manner manner;
  bool opening;       // on its way to where it went first
  int postFrames;     // frames it has kept its post
  int unfiredFrames;  // frames since it last fired, or last moved on
  int movingLeft;     // frames it still keeps to the place it moved on to
  double orbit;       // radians it has gone round the bird since a shot was last fired
  double bearing;     // its bearing from the bird, last frame
  int awayLeft;       // frames it still keeps away from the bird
};

Mind newMind(TankColour colour, const Level& level);
// A new match, as its first frame found it. The dice are thrown afresh from the number of the
// match in the run and the colour, so a run repeats whatever came before it.
void beginMatch(Mind& mind, const MatchState& state, long matchNumber);
// A frame of the match is over; state is how it left the match.
void rememberFrame(Mind& mind, const MatchState& state);
// The inputs for the coming frame, remembered as pressed in it.
TankInputs think(Mind& mind);
