// The prediction's books without a network: a tick stepped on a guess of the other machine's
// inputs is stepped again when the real ones differ, the corrected state is the one the real
// inputs give from the start, and a tick is confirmed only when its inputs are all real, in order.
#include "net/prediction.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr TankColour OWN = COLOUR_GREEN;
constexpr TankColour REMOTE = COLOUR_BLUE;

net::MachineInputs part(bool accelerate, bool turnLeft, bool fire = false, bool pause = false) {
  return {{turnLeft, false, accelerate, false, fire}, false, false, pause};
}

// Our part of tick t, and the other machine's real part of it.
net::MachineInputs ownAt(uint32_t t) {
  return part(t < 20, t % 4 == 0, t % 9 == 2);
}
// It pauses the match in ticks 13 to 16 (a press, and another that goes on).
net::MachineInputs remoteAt(uint32_t t) {
  return part(t >= 3, t >= 5 && t < 12, t == 7, t == 13 || t == 16);
}

bool sameState(const MatchState& a, const MatchState& b) {
  auto tank = [](const Tank& x, const Tank& y) {
    return x.x == y.x && x.y == y.y && x.speed == y.speed && x.heading == y.heading &&
           x.animCounter == y.animCounter;
  };
  bool shots = true;
  for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
    shots = shots && a.greenShots[i].active == b.greenShots[i].active &&
            a.blueShots[i].active == b.blueShots[i].active &&
            (a.blueShots[i].active == 0 || a.blueShots[i].y == b.blueShots[i].y);
  }
  return tank(a.green, b.green) && tank(a.blue, b.blue) && shots && a.result == b.result &&
         a.paused == b.paused && a.pauseHeld == b.pauseHeld && a.pausedBy == b.pausedBy;
}

// The state the real inputs give, ticks 0 .. count - 1, stepped once each.
MatchState realAfter(uint32_t count) {
  MatchState state = newMatchState();
  for (uint32_t t = 0; t < count; ++t) {
    stepMatch(state, net::joinInputs(REMOTE, ownAt(t), remoteAt(t), false));
  }
  return state;
}

struct Machine {
  net::Prediction books;
  MatchState state = newMatchState();

  Machine() { net::startPrediction(books, state, 0, REMOTE); }

  // Steps the next tick with our part and a guess of the other's (nothing at first).
  void stepOnAGuess(const net::MachineInputs& guess) {
    const uint32_t t = books.nextTick;
    const TickInput input = net::joinInputs(REMOTE, ownAt(t), guess, false);
    const StepResult result = stepMatch(state, input);
    net::noteStep(books, input, ownAt(t), guess, true, result);
  }
};

TEST(Prediction, AWrongGuessIsSteppedAgainIntoWhatTheRealInputsGive) {
  Machine machine;
  for (int k = 0; k < 8; ++k) machine.stepOnAGuess(net::MachineInputs{});
  // The other machine's parts of ticks 0..7 come: from tick 3 on they differ from the guess.
  bool wrong = false;
  for (uint32_t t = 0; t < 8; ++t) wrong = net::learnRemote(machine.books, t, remoteAt(t)) || wrong;
  ASSERT_TRUE(wrong);
  net::Restepped restepped[net::PREDICTION_RING];
  int count = 0;
  net::restepPrediction(machine.books, machine.state, restepped, net::PREDICTION_RING, count);
  EXPECT_EQ(count, 8);
  EXPECT_TRUE(sameState(machine.state, realAfter(8)));
  EXPECT_EQ(restepped[7].tick, 7u);
  // The other tank's shot of tick 7 is an event only the correction brought.
  bool firedNow = false, firedBefore = false;
  for (int k = 0; k < restepped[7].now.count; ++k) {
    firedNow = firedNow || (restepped[7].now.list[k].kind == EVENT_SHOT_FIRED &&
                            restepped[7].now.list[k].colour == REMOTE);
  }
  for (int k = 0; k < restepped[7].was.count; ++k) {
    firedBefore = firedBefore || (restepped[7].was.list[k].kind == EVENT_SHOT_FIRED &&
                                  restepped[7].was.list[k].colour == REMOTE);
  }
  EXPECT_TRUE(firedNow);
  EXPECT_FALSE(firedBefore);

  // Every tick's inputs are real now: all eight are confirmed, in order, into the same state.
  net::ConfirmedTick confirmed;
  for (uint32_t t = 0; t < 8; ++t) {
    ASSERT_TRUE(net::confirmNext(machine.books, confirmed));
    EXPECT_EQ(confirmed.tick, t);
    EXPECT_TRUE(sameState(confirmed.after, realAfter(t + 1))) << "tick " << t;
  }
  EXPECT_FALSE(net::confirmNext(machine.books, confirmed));
}

// The other player paused in a tick stepped on a guess that it had not: the correction holds the
// match still from that tick, as the other machine did, and goes on where it went on.
TEST(Prediction, APauseThatComesLateHoldsTheMatchWhereTheOtherMachineHeldIt) {
  Machine machine;
  net::ConfirmedTick confirmed;
  for (uint32_t t = 0; t < 10; ++t) {
    machine.stepOnAGuess(remoteAt(t));
    ASSERT_FALSE(net::learnRemote(machine.books, t, remoteAt(t)));
    ASSERT_TRUE(net::confirmNext(machine.books, confirmed));
  }
  for (uint32_t t = 10; t < 18; ++t) machine.stepOnAGuess(remoteAt(9));
  EXPECT_FALSE(machine.state.paused);
  bool wrong = false;
  for (uint32_t t = 10; t < 18; ++t)
    wrong = net::learnRemote(machine.books, t, remoteAt(t)) || wrong;
  ASSERT_TRUE(wrong);
  net::Restepped restepped[net::PREDICTION_RING];
  int count = 0;
  net::restepPrediction(machine.books, machine.state, restepped, net::PREDICTION_RING, count);
  EXPECT_TRUE(sameState(machine.state, realAfter(18)));
  const MatchState atPause = realAfter(13);
  for (uint32_t t = 10; t < 18; ++t) {
    ASSERT_TRUE(net::confirmNext(machine.books, confirmed));
    const bool held = t >= 13 && t < 16;
    EXPECT_EQ(confirmed.result.paused, held) << "tick " << t;
    EXPECT_EQ(confirmed.after.pausedBy, t >= 13 ? REMOTE : NO_COLOUR) << "tick " << t;
    if (held) {
      EXPECT_EQ(confirmed.after.blue.x, atPause.blue.x) << "tick " << t;
    }
  }
  EXPECT_GT(machine.state.blue.y, 0.0);
}

TEST(Prediction, ARightGuessNeedsNoCorrectionAndAGuessIsNeverConfirmed) {
  Machine machine;
  machine.stepOnAGuess(remoteAt(0));
  machine.stepOnAGuess(remoteAt(1));
  machine.stepOnAGuess(remoteAt(2));
  net::ConfirmedTick confirmed;
  EXPECT_FALSE(net::confirmNext(machine.books, confirmed)) << "a guess, however good";
  EXPECT_FALSE(net::learnRemote(machine.books, 0, remoteAt(0)));
  EXPECT_FALSE(net::learnRemote(machine.books, 2, remoteAt(2)));
  // Tick 1 is still a guess: tick 0 is confirmed, and nothing after it.
  ASSERT_TRUE(net::confirmNext(machine.books, confirmed));
  EXPECT_EQ(confirmed.tick, 0u);
  EXPECT_FALSE(net::confirmNext(machine.books, confirmed));
  EXPECT_FALSE(net::learnRemote(machine.books, 0, part(true, true))) << "confirmed already";
}

TEST(Prediction, ABetterGuessIsTheOtherMachinesLastPartWithoutEsc) {
  Machine machine;
  for (int k = 0; k < 4; ++k) machine.stepOnAGuess(net::MachineInputs{});
  ASSERT_FALSE(net::learnRemote(machine.books, 0, net::MachineInputs{}));
  net::MachineInputs last = part(true, false);
  last.esc = true;
  last.space = true;
  EXPECT_TRUE(net::guessRemote(machine.books, last));
  EXPECT_FALSE(net::guessRemote(machine.books, last)) << "the same guess again changes nothing";
  // Ticks 1..3 are stepped again on the guess, which has no ESC in it.
  int count = 0;
  net::Restepped restepped[net::PREDICTION_RING];
  net::restepPrediction(machine.books, machine.state, restepped, net::PREDICTION_RING, count);
  EXPECT_EQ(count, 4);
  EXPECT_GT(machine.state.blue.speed, 0.0);
  const net::PredictedTick& slot = machine.books.ticks[2];
  EXPECT_FALSE(slot.input.esc);
  EXPECT_TRUE(slot.input.space);
}

// ESC is where both games end: a tick with it in is never confirmed, nor stepped by the other.
TEST(Prediction, ATickWithEscIsNeverConfirmed) {
  Machine machine;
  machine.stepOnAGuess(net::MachineInputs{});
  net::MachineInputs leaving{};
  leaving.esc = true;
  net::learnRemote(machine.books, 0, leaving);
  net::ConfirmedTick confirmed;
  EXPECT_FALSE(net::confirmNext(machine.books, confirmed));
}

// What a test's tool added to a tick (a game whose rules differ, as it were) stays when the tick
// is stepped again: the two machines must go apart, not be mended by a correction.
TEST(Prediction, WhatAToolAddedSurvivesACorrection) {
  Machine machine;
  const uint32_t t = machine.books.nextTick;
  TickInput input = net::joinInputs(REMOTE, ownAt(t), net::MachineInputs{}, false);
  input.tanks[REMOTE].turnRight = true;
  const StepResult result = stepMatch(machine.state, input);
  net::noteStep(machine.books, input, ownAt(t), net::MachineInputs{}, true, result);
  ASSERT_TRUE(net::learnRemote(machine.books, t, part(true, false)));
  EXPECT_TRUE(machine.books.ticks[t].input.tanks[REMOTE].turnRight);
  EXPECT_TRUE(machine.books.ticks[t].input.tanks[REMOTE].accelerate);
}

}  // namespace
