// The lockstep's books on their own: two machines that trade packets through a channel that loses,
// repeats and reorders them play the same inputs on every tick; what no peer sends changes
// nothing; the first frame whose hashes differ is found on both sides.
#include "net/lockstep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr uint32_t START = 1;

// One machine: its books, the tick it plays next, and what it played.
struct Machine {
  net::Lockstep books;
  uint32_t tick = START;
  bool sampled = false;  // this tick's inputs are sampled and sent
  std::vector<uint8_t> playedLocal;
  std::vector<uint8_t> playedRemote;
};

// What a player presses in a tick: different on each machine.
uint8_t pressed(int machine, uint32_t tick) {
  return static_cast<uint8_t>((tick * (machine == 0 ? 37u : 91u) + machine) & net::INPUT_ALL);
}

struct Channel {
  std::deque<net::Ticks> inFlight;
};

// Two machines play `ticks` ticks through channels that drop and repeat packets and deliver them
// in any order. Returns false if they did not get there in a bounded number of steps.
bool playThrough(Machine (&machines)[2], uint32_t ticks, double loss, uint32_t seed) {
  std::mt19937 dice(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Channel channels[2];  // channels[i] carries what machine i sends
  for (int step = 0; step < 200000; ++step) {
    bool done = true;
    for (int m = 0; m < 2; ++m) {
      Machine& machine = machines[m];
      if (machine.tick > ticks) continue;
      done = false;
      if (!machine.sampled) {
        net::addLocalInput(machine.books, pressed(m, machine.tick + machine.books.delay));
        machine.sampled = true;
      }
      // Send every step: a machine that waits sends again.
      if (unit(dice) >= loss) channels[m].inFlight.push_back(net::ticksToSend(machine.books));
      if (unit(dice) < 0.1) channels[m].inFlight.push_back(net::ticksToSend(machine.books));
      uint8_t local = 0;
      uint8_t remote = 0;
      if (net::inputsOfTick(machine.books, machine.tick, local, remote)) {
        machine.playedLocal.push_back(local);
        machine.playedRemote.push_back(remote);
        ++machine.tick;
        machine.sampled = false;
      }
    }
    if (done) return true;
    for (int m = 0; m < 2; ++m) {
      std::deque<net::Ticks>& flight = channels[m].inFlight;
      // Deliver some, in any order.
      while (!flight.empty() && unit(dice) < 0.7) {
        const size_t pick = dice() % flight.size();
        EXPECT_TRUE(net::acceptTicks(machines[1 - m].books, flight[pick]));
        flight.erase(flight.begin() + static_cast<long>(pick));
      }
    }
  }
  return false;
}

TEST(Lockstep, BothMachinesPlayTheSameInputsWhateverTheChannelDoes) {
  const struct {
    int delay;
    double loss;
  } cases[] = {{1, 0.0}, {1, 0.3}, {3, 0.1}, {8, 0.5}};
  for (const auto& test : cases) {
    Machine machines[2];
    for (Machine& machine : machines) net::startLockstep(machine.books, START, test.delay);
    const uint32_t ticks = 400;
    ASSERT_TRUE(playThrough(machines, ticks, test.loss, 7u + test.delay)) << test.delay;
    for (uint32_t t = START; t <= ticks; ++t) {
      const size_t i = t - START;
      // Each machine's own inputs of tick t are what it sampled delay ticks before; none before.
      const bool none = t < START + static_cast<uint32_t>(test.delay);
      for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(machines[m].playedLocal[i], none ? 0 : pressed(m, t)) << t;
        ASSERT_EQ(machines[m].playedRemote[i], machines[1 - m].playedLocal[i]) << t;
      }
    }
    EXPECT_EQ(machines[0].books.packetsDropped, 0u);
  }
}

// A started pair of books after some ordinary traffic, and the packet that the other side would
// send next.
struct Traffic {
  net::Lockstep ours;
  net::Lockstep theirs;
  Traffic() {
    net::startLockstep(ours, START, 2);
    net::startLockstep(theirs, START, 2);
    for (int i = 0; i < 5; ++i) {
      net::addLocalInput(ours, 1);
      net::addLocalInput(theirs, 2);
      net::addLocalHash(ours, 100u + i);
      net::addLocalHash(theirs, 100u + i);
      EXPECT_TRUE(net::acceptTicks(ours, net::ticksToSend(theirs)));
      EXPECT_TRUE(net::acceptTicks(theirs, net::ticksToSend(ours)));
    }
  }
};

TEST(Lockstep, WhatNoPeerSendsChangesNothing) {
  const struct {
    const char* what;
    void (*spoil)(net::Ticks&);
  } cases[] = {
      {"an ack of inputs never sent", [](net::Ticks& t) { t.inputAck = 1000; }},
      {"an ack of hashes never made", [](net::Ticks& t) { t.hashAck = 6; }},
      {"inputs for ticks far ahead",
       [](net::Ticks& t) {
         t.firstInput = 20;
         t.inputCount = 1;
       }},
      {"an input that contradicts one received",
       [](net::Ticks& t) {
         t.firstInput = 4;
         t.inputCount = 1;
         t.inputs[0] = 3;
       }},
      {"hashes for frames far ahead",
       [](net::Ticks& t) {
         t.firstHash = 5000;
         t.hashCount = 1;
       }},
      {"a hash of frame 0",
       [](net::Ticks& t) {
         t.firstHash = 0;
         t.hashCount = 1;
       }},
  };
  for (const auto& test : cases) {
    Traffic traffic;
    net::Ticks spoilt = net::ticksToSend(traffic.theirs);
    test.spoil(spoilt);
    net::Lockstep before = traffic.ours;
    EXPECT_FALSE(net::acceptTicks(traffic.ours, spoilt)) << test.what;
    EXPECT_EQ(traffic.ours.packetsDropped, before.packetsDropped + 1) << test.what;
    before.packetsDropped = traffic.ours.packetsDropped;
    EXPECT_EQ(std::memcmp(&before, &traffic.ours, sizeof before), 0) << test.what;
  }
}

TEST(Lockstep, OldAndRepeatedPacketsAreHarmless) {
  Traffic traffic;
  const net::Ticks old = net::ticksToSend(traffic.theirs);
  net::addLocalInput(traffic.theirs, 4);
  EXPECT_TRUE(net::acceptTicks(traffic.ours, net::ticksToSend(traffic.theirs)));
  const net::Lockstep after = traffic.ours;
  EXPECT_TRUE(net::acceptTicks(traffic.ours, old));
  EXPECT_TRUE(net::acceptTicks(traffic.ours, net::ticksToSend(traffic.theirs)));
  EXPECT_EQ(std::memcmp(&after, &traffic.ours, sizeof after), 0);
  uint8_t local = 0;
  uint8_t remote = 0;
  ASSERT_TRUE(net::inputsOfTick(traffic.ours, 3, local, remote));
  EXPECT_EQ(local, 1);
  EXPECT_EQ(remote, 2);
}

TEST(Lockstep, TheFirstFrameWhoseHashesDifferIsFoundOnBothSides) {
  Traffic traffic;
  for (uint32_t frame = 6; frame <= 12; ++frame) {
    net::addLocalHash(traffic.ours, frame);
    net::addLocalHash(traffic.theirs, frame >= 9 ? frame + 1000 : frame);
  }
  EXPECT_EQ(traffic.ours.mismatchFrame, 0u);
  ASSERT_TRUE(net::acceptTicks(traffic.ours, net::ticksToSend(traffic.theirs)));
  ASSERT_TRUE(net::acceptTicks(traffic.theirs, net::ticksToSend(traffic.ours)));
  EXPECT_EQ(traffic.ours.mismatchFrame, 9u);
  EXPECT_EQ(traffic.theirs.mismatchFrame, 9u);
}

TEST(Lockstep, UnacknowledgedInputsGoAgainInEveryPacket) {
  net::Lockstep books;
  net::startLockstep(books, 10, 3);
  for (uint8_t i = 1; i <= 4; ++i) net::addLocalInput(books, i);
  net::Ticks ticks = net::ticksToSend(books);
  EXPECT_EQ(ticks.firstInput, 13u);
  ASSERT_EQ(ticks.inputCount, 4);
  EXPECT_EQ(ticks.inputs[3], 4);
  // Until the other side acknowledges them.
  net::Lockstep other;
  net::startLockstep(other, 10, 3);
  ASSERT_TRUE(net::acceptTicks(other, ticks));
  ASSERT_TRUE(net::acceptTicks(books, net::ticksToSend(other)));
  ticks = net::ticksToSend(books);
  EXPECT_EQ(ticks.firstInput, 17u);
  EXPECT_EQ(ticks.inputCount, 0);
  // Before the inputs begin, a tick has none on either side and never waits.
  uint8_t local = 9;
  uint8_t remote = 9;
  EXPECT_TRUE(net::inputsOfTick(books, 12, local, remote));
  EXPECT_EQ(local | remote, 0);
  EXPECT_FALSE(net::inputsOfTick(books, 17, local, remote));
}

}  // namespace
