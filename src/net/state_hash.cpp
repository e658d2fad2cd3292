/*
 * Folds a match state and its tick into one 32-bit number, so two machines in lockstep can compare
 * a frame without sending the state. hashMatch feeds a running Fnv value field by field; since
 * each byte changes what the next is mixed into, the order of the calls is part of the result.
 */
#include "net/state_hash.h"

#include <cstring>

#include "match/state.h"

namespace net {
namespace {

// FNV-1a over the fields one by one, each as its little-endian bytes, so that neither padding nor
// a machine's byte order counts.
struct Fnv {
  uint32_t value = 2166136261u;

  // Takes the low byte first, by shifts: 0x01020304 with size 4 goes in as 04, 03, 02, 01 on
  // either kind of machine.
  void word(uint64_t bits, int size) {
    for (int i = 0; i < size; ++i) {
      value ^= static_cast<uint8_t>(bits >> (8 * i));
      value *= 16777619u;
    }
  }
  // Hashes the bit pattern, not the numeric value, so 0.0 and -0.0 count as different.
  void number(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    word(bits, 8);
  }
  void number(int32_t x) { word(static_cast<uint32_t>(x), 4); }
  void number(uint32_t x) { word(x, 4); }
  void number(uint8_t x) { word(x, 1); }
};

void addTank(Fnv& fnv, const Tank& tank) {
  fnv.number(tank.x);
  fnv.number(tank.y);
  fnv.number(tank.speed);
  fnv.number(tank.heading);
  fnv.number(tank.animCounter);
}

void addShots(Fnv& fnv, const Shot (&pool)[SHOT_POOL_SIZE]) {
  for (const Shot& shot : pool) {
    fnv.number(shot.x);
    fnv.number(shot.y);
    fnv.number(shot.heading);
    fnv.number(shot.active);
  }
}

}  // namespace

uint32_t hashMatch(const MatchState& state, uint32_t tick) {
  Fnv fnv;
  fnv.number(tick);
  addTank(fnv, state.green);
  addTank(fnv, state.blue);
  addShots(fnv, state.greenShots);
  addShots(fnv, state.blueShots);
  // The casts fix flags and enums at one byte; a bare bool would promote to int and hash four.
  fnv.number(static_cast<uint8_t>(state.matchBegins));
  fnv.number(static_cast<uint8_t>(state.tanksTouching));
  fnv.number(static_cast<uint8_t>(state.atWall.green));
  fnv.number(static_cast<uint8_t>(state.atWall.blue));
  fnv.number(static_cast<uint8_t>(state.result));
  fnv.number(state.matchNumber);
  fnv.number(static_cast<uint8_t>(state.paused));
  fnv.number(static_cast<uint8_t>(state.pauseHeld));
  fnv.number(static_cast<uint8_t>(state.pausedBy));
  return fnv.value;
}

}  // namespace net
