// How a match ends: the one overlap test, the boxes it is given, and the tests run after each shot
// slot and after all of them.
#pragma once

#include <cstdint>

#include "match/colour.h"
#include "match/shots.h"
#include "match/tank.h"

// The top-left corner of the bird's box, where its picture is drawn too.
inline constexpr double BIRD_X = 304.0;
inline constexpr double BIRD_Y = 224.0;
inline constexpr int BIRD_BOX_SIZE = 32;
inline constexpr double TANK_BOX_OFFSET = 8.0;  // the 32 x 32 picture inside the 48 x 48 canvas
inline constexpr int TANK_BOX_SIZE = 32;

// Which way a match ended, in the order the tests find them; OUTCOME_NONE while it goes on.
enum OutcomeKind : uint8_t {
  OUTCOME_NONE,
  OUTCOME_GREEN_SHOT_BIRD,
  OUTCOME_BLUE_SHOT_BIRD,
  OUTCOME_GREEN_SHOT_BLUE,
  OUTCOME_BLUE_SHOT_GREEN,
  OUTCOME_GREEN_OVER_BIRD,
  OUTCOME_BLUE_OVER_BIRD,
  OUTCOME_KIND_COUNT
};

struct Outcome {
  OutcomeKind kind;
  const char* message;
  TankColour winner;
};

inline constexpr Outcome GREEN_SHOT_BIRD = {
    OUTCOME_GREEN_SHOT_BIRD, "Zeleni tenk je ubio pticu. Plavi je pobedio.", COLOUR_BLUE};
inline constexpr Outcome BLUE_SHOT_BIRD = {
    OUTCOME_BLUE_SHOT_BIRD, "Plavi tenk je ubio pticu. Zeleni je pobedio.", COLOUR_GREEN};
inline constexpr Outcome GREEN_SHOT_BLUE = {
    OUTCOME_GREEN_SHOT_BLUE, "Zeleni tenk je ubio plavog. Zeleni je pobedio.", COLOUR_GREEN};
inline constexpr Outcome BLUE_SHOT_GREEN = {
    OUTCOME_BLUE_SHOT_GREEN, "Plavi tenk je ubio zelenog. Plavi je pobedio.", COLOUR_BLUE};
inline constexpr Outcome GREEN_OVER_BIRD = {
    OUTCOME_GREEN_OVER_BIRD, "Zeleni tenk je pregazio pticu. Plavi je pobedio.", COLOUR_BLUE};
inline constexpr Outcome BLUE_OVER_BIRD = {
    OUTCOME_BLUE_OVER_BIRD, "Plavi tenk je pregazio pticu. Zeleni je pobedio.", COLOUR_GREEN};

// The outcome of a kind other than OUTCOME_NONE.
const Outcome& outcomeOf(OutcomeKind kind);

// 1 when the two boxes overlap or only touch, else 0. Sums are formed in floating point, so a
// box a fraction of a pixel away does not count.
int rectsOverlap(double x1, double y1, int32_t w1, int32_t h1, double x2, double y2, int32_t w2,
                 int32_t h2);

// The four shot tests for one slot index, after that index has been advanced in both pools: the
// first that holds is the outcome, OUTCOME_NONE when none does.
OutcomeKind checkShotOutcome(const Shot& greenShot, const Shot& blueShot, const Tank& green,
                             const Tank& blue);

// True when the two tanks' boxes touch.
bool tanksTouch(const Tank& green, const Tank& blue);

// The tank tests, after all shot tests: a tank over the bird is the outcome; otherwise two tanks
// that touch are both stopped and the match goes on (OUTCOME_NONE).
OutcomeKind checkTankOutcome(Tank& green, Tank& blue);
