// The books of a predicted network game, with no network and no clock: the last state both
// machines agree on, and every tick stepped since on inputs of which the other machine's part may
// still be a guess. When the other machine's real inputs of a guessed tick arrive and differ, the
// ticks since the agreed state are stepped again; a tick whose inputs are all real becomes
// agreed (confirmed), in order, and only then is it hashed and shown to a tool that writes traces.
#pragma once

#include <cstdint>

#include "match/input.h"
#include "match/state.h"

namespace net {

// The most ticks stepped ahead of the last confirmed one: beyond that a tick waits for the other
// machine's inputs, as lockstep does.
inline constexpr uint32_t MAX_PREDICTED_TICKS = 8;
// Room for every tick from the confirmed one to the newest, and the newest itself.
inline constexpr uint32_t PREDICTION_RING = 16;
static_assert(PREDICTION_RING > MAX_PREDICTED_TICKS + 1, "the ring holds every unconfirmed tick");

// One machine's part of a tick: its tank's actions, and the ESC, SPACE and pause that either may
// press.
struct MachineInputs {
  TankInputs tank;
  bool esc;
  bool space;
  bool pause;
};

struct PredictedTick {
  TickInput input;       // as last stepped: both machines' parts joined, and the local mute
  MachineInputs own;     // this machine's part as it played it
  MachineInputs remote;  // the other machine's, real or guessed
  bool guessed;          // the other machine's part is a guess
  // What a tool added to the tick's inputs beyond the two parts (a test's game with rules of its
  // own), kept when the parts are joined again.
  TickInput added;
  StepResult result;  // of the last stepping
};

struct Prediction {
  TankColour remote = COLOUR_BLUE;  // the other machine's colour
  MatchState confirmed{};           // the state before confirmedTick
  uint32_t confirmedTick = 0;       // every tick before it was stepped on real inputs only
  uint32_t nextTick = 0;            // the ticks confirmedTick .. nextTick - 1 are stepped
  PredictedTick ticks[PREDICTION_RING] = {};
};

// A tick that became confirmed: its inputs, the state before and after it, and what it did.
struct ConfirmedTick {
  uint32_t tick;
  TickInput input;
  MatchState before;
  MatchState after;
  StepResult result;
};

// What a correction changed of the ticks it stepped again: for each, the events as they were
// first heard and as they are now.
struct Restepped {
  uint32_t tick;
  MatchEvents was;
  MatchEvents now;
};

void startPrediction(Prediction& prediction, const MatchState& state, uint32_t tick,
                     TankColour remote);

// The tick's inputs from both machines' parts: each tank from its machine, ESC, SPACE and pause
// from either (with whose pause it was); mute is this machine's own.
TickInput joinInputs(TankColour remote, const MachineInputs& own, const MachineInputs& other,
                     bool mute);

// The tick nextTick was stepped with input (as joinInputs made it from own and remote, the
// remote part guessed or not).
void noteStep(Prediction& prediction, const TickInput& input, const MachineInputs& own,
              const MachineInputs& remote, bool guessed, const StepResult& result);

// The other machine's real part of a tick already stepped; true when it differs from what the
// tick was stepped with (the tick must then be stepped again). Nothing for a tick not stepped or
// already confirmed, or one whose part is known.
bool learnRemote(Prediction& prediction, uint32_t tick, const MachineInputs& remote);

// A better guess for every tick still guessed: the other machine's last known part, without ESC
// (a player who leaves says so in a tick of its own). True when a guess changed.
bool guessRemote(Prediction& prediction, const MachineInputs& lastKnown);

// Steps every unconfirmed tick again from the confirmed state on the inputs as they stand, into
// state (the state before nextTick); up to `room` of the ticks stepped are told in restepped, the
// count in resteppedCount.
void restepPrediction(Prediction& prediction, MatchState& state, Restepped* restepped, int room,
                      int& resteppedCount);

// The oldest unconfirmed tick, when its inputs are all real, made confirmed; false when there is
// none such, or when it has ESC in it (where both games end, unstepped).
bool confirmNext(Prediction& prediction, ConfirmedTick& confirmed);

}  // namespace net
