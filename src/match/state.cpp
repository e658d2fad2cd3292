#include "match/state.h"

namespace {

constexpr double TANK_CENTRE = TANK_CANVAS_SIZE / 2.0;
constexpr double SHOT_CENTRE = SHOT_BOX_SIZE / 2.0;
constexpr double BIRD_CENTRE = BIRD_BOX_SIZE / 2.0;

void raiseAtTank(StepResult& result, MatchEventKind kind, TankColour colour, const Tank& tank) {
  raiseEvent(result.events, kind, colour, tank.x + TANK_CENTRE, tank.y + TANK_CENTRE);
}

void raiseAtShot(StepResult& result, MatchEventKind kind, TankColour colour, const Shot& shot) {
  raiseEvent(result.events, kind, colour, shot.x + SHOT_CENTRE, shot.y + SHOT_CENTRE);
}

void endMatch(MatchState& state, StepResult& result, OutcomeKind kind) {
  if (kind == OUTCOME_GREEN_SHOT_BLUE) {
    raiseAtTank(result, EVENT_TANK_HIT, COLOUR_GREEN, state.blue);
  } else if (kind == OUTCOME_BLUE_SHOT_GREEN) {
    raiseAtTank(result, EVENT_TANK_HIT, COLOUR_BLUE, state.green);
  } else {
    // Whoever lost by the bird brought it down.
    const TankColour colour = otherColour(outcomeOf(kind).winner);
    raiseEvent(result.events, EVENT_BIRD_HIT, colour, BIRD_X + BIRD_CENTRE, BIRD_Y + BIRD_CENTRE);
  }
  result.outcome = kind;
  state.result = kind;
}

void fireFor(StepResult& result, Shot (&pool)[SHOT_POOL_SIZE], const Tank& tank,
             TankColour colour) {
  const int slot = fireShot(pool, tank);
  if (slot >= 0) raiseAtShot(result, EVENT_SHOT_FIRED, colour, pool[slot]);
}

// One slot of one pool: a flying shot moves and is drawn after this step, even when the step
// retired it.
void advanceSlot(StepResult& result, Shot& shot, TankColour colour, int slot) {
  if (shot.active != 1) return;
  result.shotsShown[colour] = static_cast<uint16_t>(result.shotsShown[colour] | (1u << slot));
  if (advanceShot(shot)) raiseAtShot(result, EVENT_SHOT_AT_WALL, colour, shot);
}

void stepFrame(MatchState& state, const TickInput& input, StepResult& result) {
  if (state.matchBegins) {
    raiseEvent(result.events, EVENT_MATCH_BEGINS, NO_COLOUR, BIRD_X + BIRD_CENTRE,
               BIRD_Y + BIRD_CENTRE);
    state.matchBegins = false;
  }

  // Firing comes after the turn and before any motion: the shot takes this tick's heading, not
  // yet wrapped, and last tick's position.
  steerTank(state.green, input.tanks[COLOUR_GREEN]);
  if (input.tanks[COLOUR_GREEN].fire) fireFor(result, state.greenShots, state.green, COLOUR_GREEN);
  steerTank(state.blue, input.tanks[COLOUR_BLUE]);
  if (input.tanks[COLOUR_BLUE].fire) fireFor(result, state.blueShots, state.blue, COLOUR_BLUE);

  const WallPress press = moveTanks(state.green, state.blue);
  if (press.green && !state.atWall.green) {
    raiseAtTank(result, EVENT_TANK_AT_WALL, COLOUR_GREEN, state.green);
  }
  if (press.blue && !state.atWall.blue) {
    raiseAtTank(result, EVENT_TANK_AT_WALL, COLOUR_BLUE, state.blue);
  }
  state.atWall = press;
  animateTank(state.green);
  animateTank(state.blue);

  // Slot by slot: an outcome at slot i leaves the higher slots unmoved.
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    advanceSlot(result, state.greenShots[i], COLOUR_GREEN, i);
    advanceSlot(result, state.blueShots[i], COLOUR_BLUE, i);
    const OutcomeKind outcome =
        checkShotOutcome(state.greenShots[i], state.blueShots[i], state.green, state.blue);
    if (outcome != OUTCOME_NONE) {
      endMatch(state, result, outcome);
      return;
    }
  }
  if (const OutcomeKind outcome = checkTankOutcome(state.green, state.blue);
      outcome != OUTCOME_NONE) {
    endMatch(state, result, outcome);
    return;
  }
  const bool touching = tanksTouch(state.green, state.blue);
  if (touching && !state.tanksTouching) {
    raiseEvent(result.events, EVENT_TANKS_TOUCH, NO_COLOUR,
               (state.green.x + state.blue.x) / 2.0 + TANK_CENTRE,
               (state.green.y + state.blue.y) / 2.0 + TANK_CENTRE);
  }
  state.tanksTouching = touching;
}

}  // namespace

MatchState newMatchState() {
  MatchState state{};
  state.matchNumber = 1;
  state.pausedBy = NO_COLOUR;
  resetMatch(state);
  return state;
}

void resetMatch(MatchState& state) {
  // Only the flags: a free slot keeps its old position and heading until it is fired again.
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    state.greenShots[i].active = 0;
    state.blueShots[i].active = 0;
  }
  state.green.heading = GREEN_START_HEADING;
  state.blue.heading = BLUE_START_HEADING;
  state.green.x = GREEN_START_X;
  state.green.y = GREEN_START_Y;
  state.green.speed = 0.0;
  state.blue.x = BLUE_START_X;
  state.blue.y = BLUE_START_Y;
  state.blue.speed = 0.0;
  state.matchBegins = true;
  state.tanksTouching = false;
  state.atWall = WallPress{};
  state.result = OUTCOME_NONE;
}

StepResult stepMatch(MatchState& state, const TickInput& input) {
  StepResult result{};
  const bool pausePressed = input.pause && !state.pauseHeld;
  state.pauseHeld = input.pause;
  if (showingResult(state)) {
    // A pad's Start goes on from the result screen as SPACE does.
    if (input.space || input.pause) {
      resetMatch(state);
      ++state.matchNumber;
      result.nextMatch = true;
    }
    return result;
  }
  if (pausePressed) {
    state.paused = !state.paused;
    state.pausedBy = input.pauseOf[COLOUR_GREEN]  ? COLOUR_GREEN
                     : input.pauseOf[COLOUR_BLUE] ? COLOUR_BLUE
                                                  : NO_COLOUR;
  }
  if (state.paused) {
    // The shots in flight stand where they are, and are drawn there.
    result.paused = true;
    for (int slot = 0; slot <= SHOT_POOL_LAST; ++slot) {
      const uint16_t bit = static_cast<uint16_t>(1u << slot);
      if (state.greenShots[slot].active == 1) result.shotsShown[COLOUR_GREEN] |= bit;
      if (state.blueShots[slot].active == 1) result.shotsShown[COLOUR_BLUE] |= bit;
    }
    return result;
  }
  stepFrame(state, input, result);
  return result;
}
