/*
 * Keeps a ring of ticks stepped on partly guessed inputs and replays them from the last agreed
 * state when a guess proves wrong. noteStep appends at nextTick, while learnRemote and guessRemote
 * rewrite the other machine's part and only report a change, so the caller runs restepPrediction
 * once either returns true. confirmNext advances the agreed state from the oldest tick.
 * startPrediction has to come first, as it sets the state and tick that all of this counts from.
 */
#include "net/prediction.h"

namespace net {
namespace {

// Slots are reused: with a ring of 16, tick 19 takes the slot of tick 3. Callers must keep
// confirmedTick to nextTick within PREDICTION_RING ticks, or two live ticks would share a slot.
PredictedTick& at(Prediction& prediction, uint32_t tick) {
  return prediction.ticks[tick % PREDICTION_RING];
}

bool sameTank(const TankInputs& a, const TankInputs& b) {
  return a.turnLeft == b.turnLeft && a.turnRight == b.turnRight && a.accelerate == b.accelerate &&
         a.brake == b.brake && a.fire == b.fire;
}

bool samePart(const MachineInputs& a, const MachineInputs& b) {
  return sameTank(a.tank, b.tank) && a.esc == b.esc && a.space == b.space && a.pause == b.pause;
}

void addTank(TankInputs& into, const TankInputs& more) {
  into.turnLeft = into.turnLeft || more.turnLeft;
  into.turnRight = into.turnRight || more.turnRight;
  into.accelerate = into.accelerate || more.accelerate;
  into.brake = into.brake || more.brake;
  into.fire = into.fire || more.fire;
}

// What `input` holds beyond `joined`.
TankInputs beyond(const TankInputs& input, const TankInputs& joined) {
  return {input.turnLeft && !joined.turnLeft, input.turnRight && !joined.turnRight,
          input.accelerate && !joined.accelerate, input.brake && !joined.brake,
          input.fire && !joined.fire};
}

// Mute comes from slot.input, so that field must still hold the previous joining when this runs.
TickInput joined(const Prediction& prediction, const PredictedTick& slot) {
  TickInput input = joinInputs(prediction.remote, slot.own, slot.remote, slot.input.mute);
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    addTank(input.tanks[colour], slot.added.tanks[colour]);
  }
  input.esc = input.esc || slot.added.esc;
  input.space = input.space || slot.added.space;
  input.pause = input.pause || slot.added.pause;
  return input;
}

// The remote part changed: the inputs joined again.
bool takeRemote(const Prediction& prediction, PredictedTick& slot, const MachineInputs& remote) {
  // Compared before slot.remote is overwritten, or the difference would be lost.
  const bool differs = !samePart(slot.remote, remote);
  slot.remote = remote;
  slot.input = joined(prediction, slot);
  return differs;
}

// With confirmedTick 10 and nextTick 13, ticks 10, 11 and 12 pass; when the two are equal, none
// does.
bool unconfirmed(const Prediction& prediction, uint32_t tick) {
  return tick >= prediction.confirmedTick && tick < prediction.nextTick;
}

}  // namespace

void startPrediction(Prediction& prediction, const MatchState& state, uint32_t tick,
                     TankColour remote) {
  // This sets every field back to its default, so it must precede the assignments below.
  prediction = Prediction{};
  prediction.remote = remote;
  prediction.confirmed = state;
  prediction.confirmedTick = tick;
  prediction.nextTick = tick;
}

// Two machines that pass mirrored parts and opposite remote colours get the same inputs, apart
// from mute.
TickInput joinInputs(TankColour remote, const MachineInputs& own, const MachineInputs& other,
                     bool mute) {
  TickInput input{};
  input.tanks[otherColour(remote)] = own.tank;
  input.tanks[remote] = other.tank;
  input.esc = own.esc || other.esc;
  input.space = own.space || other.space;
  input.pause = own.pause || other.pause;
  input.pauseOf[otherColour(remote)] = own.pause;
  input.pauseOf[remote] = other.pause;
  input.mute = mute;
  return input;
}

void noteStep(Prediction& prediction, const TickInput& input, const MachineInputs& own,
              const MachineInputs& remote, bool guessed, const StepResult& result) {
  PredictedTick& slot = at(prediction, prediction.nextTick);
  slot.input = input;
  slot.own = own;
  slot.remote = remote;
  slot.guessed = guessed;
  slot.result = result;
  // Joining the bare parts shows what input holds beyond them: if neither part fires but input
  // does, that fire goes to added and survives a later correction of the remote part.
  const TickInput plain = joinInputs(prediction.remote, own, remote, input.mute);
  slot.added = TickInput{};
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    slot.added.tanks[colour] = beyond(input.tanks[colour], plain.tanks[colour]);
  }
  slot.added.esc = input.esc && !plain.esc;
  slot.added.space = input.space && !plain.space;
  slot.added.pause = input.pause && !plain.pause;
  // Moved on last, because the slot above was chosen by nextTick.
  ++prediction.nextTick;
}

bool learnRemote(Prediction& prediction, uint32_t tick, const MachineInputs& remote) {
  // Checked before the ring is read: a tick outside the range would land on another tick's slot.
  if (!unconfirmed(prediction, tick)) return false;
  PredictedTick& slot = at(prediction, tick);
  if (!slot.guessed) return false;
  // Cleared even when the guess was right, since confirmNext waits for it and guessRemote then
  // leaves the slot alone.
  slot.guessed = false;
  return takeRemote(prediction, slot, remote);
}

bool guessRemote(Prediction& prediction, const MachineInputs& lastKnown) {
  MachineInputs guess = lastKnown;
  guess.esc = false;
  bool changed = false;
  for (uint32_t tick = prediction.confirmedTick; tick < prediction.nextTick; ++tick) {
    PredictedTick& slot = at(prediction, tick);
    // takeRemote must run for each guessed slot; testing changed first would short-circuit and
    // leave later slots on the old guess.
    if (slot.guessed && takeRemote(prediction, slot, guess)) changed = true;
  }
  return changed;
}

void restepPrediction(Prediction& prediction, MatchState& state, Restepped* restepped, int room,
                      int& resteppedCount) {
  resteppedCount = 0;
  state = prediction.confirmed;
  for (uint32_t tick = prediction.confirmedTick; tick < prediction.nextTick; ++tick) {
    PredictedTick& slot = at(prediction, tick);
    const StepResult result = stepMatch(state, slot.input);
    if (resteppedCount < room) {
      // slot.result still holds the previous stepping, so its events are read before it is
      // replaced below. When room runs out the remaining ticks are still stepped, just not told.
      restepped[resteppedCount++] = {tick, slot.result.events, result.events};
    }
    slot.result = result;
  }
}

// Confirms strictly in order: a guessed tick 10 holds back tick 11 even when the inputs of 11 are
// real.
bool confirmNext(Prediction& prediction, ConfirmedTick& confirmed) {
  if (prediction.confirmedTick >= prediction.nextTick) return false;
  PredictedTick& slot = at(prediction, prediction.confirmedTick);
  // A tick with ESC in it is where both games end: neither steps it.
  if (slot.guessed || slot.input.esc) return false;
  confirmed.tick = prediction.confirmedTick;
  confirmed.input = slot.input;
  // Copied first, because stepMatch advances prediction.confirmed in place. The tick is stepped
  // anew here since the ring keeps results, not a state for each tick.
  confirmed.before = prediction.confirmed;
  confirmed.result = stepMatch(prediction.confirmed, slot.input);
  confirmed.after = prediction.confirmed;
  ++prediction.confirmedTick;
  return true;
}

}  // namespace net
