// The match as one plain value and the one step that moves it on: everything that decides what
// happens next, and nothing else. A state holds no pointer, so a copy stepped on the same inputs
// goes exactly where the original goes; it is drawn apart (match/draw.h) and never by the step.
#pragma once

#include <cstdint>

#include "match/events.h"
#include "match/input.h"
#include "match/outcome.h"
#include "match/shots.h"
#include "match/tank.h"

// A frame's share of the clock: the match is played at one step every this many milliseconds.
inline constexpr int FRAME_BUDGET_MS = 30;

inline constexpr double GREEN_START_X = 488.0;
inline constexpr double GREEN_START_Y = 216.0;
inline constexpr int32_t GREEN_START_HEADING = 90;
inline constexpr double BLUE_START_X = 104.0;
inline constexpr double BLUE_START_Y = 216.0;
inline constexpr int32_t BLUE_START_HEADING = 270;

struct MatchState {
  Tank green;
  Tank blue;
  Shot greenShots[SHOT_POOL_SIZE];
  Shot blueShots[SHOT_POOL_SIZE];
  bool matchBegins;    // a new match: its first step says so
  bool tanksTouching;  // after the last step, so that a touch is raised when it begins
  WallPress atWall;    // likewise for each tank against the walls
  // The outcome whose result screen shows; OUTCOME_NONE while a match is played.
  OutcomeKind result;
  int32_t matchNumber;  // of the run, from 1
  // A paused match: nothing moves until pause is pressed again. pauseHeld is the last tick's
  // pause, so that a press is its going down; pausedBy who pressed it, in network play (NO_COLOUR
  // at one machine). Kept here, the pause comes out alike when a tick is stepped again.
  bool paused;
  bool pauseHeld;
  TankColour pausedBy;
};

// What one step did.
struct StepResult {
  MatchEvents events;
  OutcomeKind outcome;  // the match ended in this step; OUTCOME_NONE when it goes on
  bool nextMatch;       // the result screen gave way to a new match
  bool paused;          // the match was paused in this step: nothing moved
  // Bit i: slot i of that colour's pool is drawn after this step (it flew in it, retired by it
  // or not). An outcome at slot i leaves the higher slots unmoved and undrawn.
  uint16_t shotsShown[COLOUR_COUNT];
};

// The run's first match: both tanks at their places, the animation counters at 0, every shot slot
// free and zeroed.
MatchState newMatchState();

// The start of every match: tanks at their places, every shot slot free. The animation counters
// and the match number are the run's and stay as they are.
void resetMatch(MatchState& state);

inline bool showingResult(const MatchState& state) {
  return state.result != OUTCOME_NONE;
}

// One tick. In a match: turning, then firing with this tick's heading and last tick's place, then
// the tanks' motion, then the shots slot by slot, each followed by its tests, then the tanks'
// tests; a press of pause pauses the match or goes on, and while it is paused nothing moves. On
// the result screen: SPACE (or pause) begins the next match. ESC is the frame driver's and is not
// read here.
StepResult stepMatch(MatchState& state, const TickInput& input);
