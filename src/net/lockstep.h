// The bookkeeping of a lockstep game, with no network and no clock: which inputs of each machine
// are known for which tick, what the other machine has acknowledged, and whether the two games'
// hashes agree. The session feeds it what was sampled, hashed and received, and asks it what to
// send and whether a tick can be played.
//
// Ticks: the lockstep starts at startTick. The inputs sampled then are played delay ticks later,
// so both machines play the ticks before startTick + delay on no inputs at all, and every later
// tick on the inputs each machine sampled delay ticks earlier.
#pragma once

#include <cstdint>

#include "net/protocol.h"

namespace net {

// How many ticks of inputs and frames of hashes are kept. Lockstep keeps the two machines within
// 2 * MAX_INPUT_DELAY + 1 ticks of each other, at most two frames a tick: far inside this.
inline constexpr uint32_t HISTORY = 256;

struct Lockstep {
  bool started = false;
  int delay = 0;
  // How many ticks the other machine may run ahead of the inputs we sent, stepping on guesses of
  // them (0 in plain lockstep).
  uint32_t lead = 0;
  uint32_t startTick = 0;
  // Inputs: the local ones from startTick + delay up to localNext - 1; the remote ones known for
  // every tick up to remoteContiguous (and some later ones in the ring); the other machine holds
  // ours up to localAcked.
  uint32_t localNext = 0;
  uint32_t localAcked = 0;
  uint32_t remoteContiguous = 0;
  uint8_t localInputs[HISTORY] = {};
  uint8_t remoteInputs[HISTORY] = {};
  uint32_t remoteInputTick[HISTORY] = {};  // tick + 1 of the input in that slot; 0 for none
  // Hashes, by frame number from 1: ours up to localFrames, theirs up to remoteHashContiguous, the
  // other machine holds ours up to hashAcked, and the frames up to compared agree.
  uint32_t localFrames = 0;
  uint32_t hashAcked = 0;
  uint32_t remoteHashContiguous = 0;
  uint32_t compared = 0;
  uint32_t localHashes[HISTORY] = {};
  uint32_t remoteHashes[HISTORY] = {};
  uint32_t remoteHashFrame[HISTORY] = {};  // frame of the hash in that slot; 0 for none
  uint32_t mismatchFrame = 0;              // the first frame whose hashes differ; 0 while none
  // What the other machine sent that was dropped, for tests and the benchmark.
  uint32_t packetsDropped = 0;
};

// Starts the inputs' bookkeeping; the hashes are kept from the first frame, started or not.
void startLockstep(Lockstep& lockstep, uint32_t startTick, int delay, uint32_t lead = 0);

// This machine's inputs for the next tick to sample (localNext), once each tick from startTick.
void addLocalInput(Lockstep& lockstep, uint8_t inputs);

// Both machines' inputs of tick; false while the other's have not arrived. Ticks before the
// inputs begin have none on either side.
bool inputsOfTick(const Lockstep& lockstep, uint32_t tick, uint8_t& local, uint8_t& remote);

// The other machine's inputs of tick when they have come, contiguous or not; ticks before the
// inputs begin have none (0), and are known.
bool remoteInputOf(const Lockstep& lockstep, uint32_t tick, uint8_t& remote);
// This machine's inputs of tick, once sampled; likewise.
bool localInputOf(const Lockstep& lockstep, uint32_t tick, uint8_t& local);

// The hash of this machine's next frame.
void addLocalHash(Lockstep& lockstep, uint32_t hash);

// What the other machine sent. False, and nothing changed, for a packet that no well-behaved peer
// sends: acknowledgements of what was never sent, inputs for ticks far ahead, hashes for frames
// far ahead, an input that contradicts one already received.
bool acceptTicks(Lockstep& lockstep, const Ticks& ticks);

// The next packet to send: every input and hash the other machine has not acknowledged (the
// oldest first, as many as fit) and our acknowledgements.
Ticks ticksToSend(const Lockstep& lockstep);

}  // namespace net
