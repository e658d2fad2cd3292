/*
 * Keeps two machines playing the same ticks by pairing their inputs and comparing the hashes of
 * their frames. Local inputs and hashes are appended to rings; ticksToSend packs whatever the
 * other side has not acknowledged, and acceptTicks merges the other side's packet into matching
 * rings and takes its acknowledgements. Inputs and hashes may arrive with gaps, so a contiguous
 * counter marks how far each is complete. startLockstep must run first, since inputs and packets
 * are ignored until then.
 */
#include "net/lockstep.h"

#include <algorithm>

namespace net {
namespace {

uint32_t slot(uint32_t index) {
  return index % HISTORY;
}

// The first tick whose inputs anybody sent.
uint32_t firstInputTick(const Lockstep& lockstep) {
  return lockstep.startTick + static_cast<uint32_t>(lockstep.delay);
}

// Runs after either side gains hashes, since either may be the later one. Frames count from 1, so
// mismatchFrame 0 means none; once set it stays and comparing stops, keeping the first differing
// frame.
void compareHashes(Lockstep& lockstep) {
  while (lockstep.mismatchFrame == 0 &&
         lockstep.compared < std::min(lockstep.localFrames, lockstep.remoteHashContiguous)) {
    const uint32_t frame = lockstep.compared + 1;
    // A frame so old that our hash of it is gone can't be compared; it can't happen while the
    // other machine keeps up, which lockstep forces.
    if (lockstep.localFrames - frame < HISTORY &&
        lockstep.localHashes[slot(frame)] != lockstep.remoteHashes[slot(frame)]) {
      lockstep.mismatchFrame = frame;
      return;
    }
    lockstep.compared = frame;
  }
}

bool reject(Lockstep& lockstep) {
  ++lockstep.packetsDropped;
  return false;
}

}  // namespace

// With startTick 100 and a clamped delay of 3, localNext becomes 103 and both localAcked and
// remoteContiguous 102, as if everything before the first input were already exchanged.
void startLockstep(Lockstep& lockstep, uint32_t startTick, int delay, uint32_t lead) {
  lockstep.started = true;
  lockstep.lead = lead;
  lockstep.startTick = startTick;
  lockstep.delay = std::clamp(delay, MIN_INPUT_DELAY, MAX_INPUT_DELAY);
  lockstep.localNext = firstInputTick(lockstep);
  lockstep.localAcked = lockstep.localNext - 1;
  lockstep.remoteContiguous = lockstep.localNext - 1;
}

void addLocalInput(Lockstep& lockstep, uint8_t inputs) {
  if (!lockstep.started) return;
  lockstep.localInputs[slot(lockstep.localNext)] = inputs & INPUT_ALL;
  ++lockstep.localNext;
}

// False means the tick must wait for one side's inputs. Ticks before the first input succeed with
// empty inputs on both sides.
bool inputsOfTick(const Lockstep& lockstep, uint32_t tick, uint8_t& local, uint8_t& remote) {
  local = 0;
  remote = 0;
  if (!lockstep.started || tick < firstInputTick(lockstep)) return true;
  if (tick >= lockstep.localNext || tick > lockstep.remoteContiguous) return false;
  local = lockstep.localInputs[slot(tick)];
  remote = lockstep.remoteInputs[slot(tick)];
  return true;
}

// Unlike inputsOfTick, this also finds a tick that arrived beyond a gap, by its mark in
// remoteInputTick.
bool remoteInputOf(const Lockstep& lockstep, uint32_t tick, uint8_t& remote) {
  remote = 0;
  if (!lockstep.started) return false;
  if (tick < firstInputTick(lockstep)) return true;
  if (tick <= lockstep.remoteContiguous || lockstep.remoteInputTick[slot(tick)] == tick + 1) {
    remote = lockstep.remoteInputs[slot(tick)];
    return true;
  }
  return false;
}

bool localInputOf(const Lockstep& lockstep, uint32_t tick, uint8_t& local) {
  local = 0;
  if (!lockstep.started) return false;
  if (tick < firstInputTick(lockstep)) return true;
  if (tick >= lockstep.localNext) return false;
  local = lockstep.localInputs[slot(tick)];
  return true;
}

void addLocalHash(Lockstep& lockstep, uint32_t hash) {
  ++lockstep.localFrames;
  lockstep.localHashes[slot(lockstep.localFrames)] = hash;
  compareHashes(lockstep);
}

bool acceptTicks(Lockstep& lockstep, const Ticks& ticks) {
  if (!lockstep.started) return reject(lockstep);
  // Everything is checked before anything changes, so a bad packet leaves no trace.
  if (ticks.inputAck >= lockstep.localNext || ticks.hashAck > lockstep.localFrames) {
    return reject(lockstep);
  }
  // The other machine plays a tick only with our inputs of it, which we have sent up to
  // localNext - 1, or with a guess of them at most `lead` ticks beyond: it samples at most
  // delay + 1 ticks beyond that.
  const uint64_t inputsEnd = uint64_t{ticks.firstInput} + ticks.inputCount;
  // inputsEnd is one past the last tick: with localNext 110, lead 2 and delay 3, tick 115 still
  // passes and 116 does not. The sums are 64-bit so that they cannot wrap.
  if (ticks.inputCount > 0 && inputsEnd > uint64_t{lockstep.localNext} + lockstep.lead +
                                              static_cast<uint64_t>(lockstep.delay) + 1) {
    return reject(lockstep);
  }
  const uint64_t hashesEnd = uint64_t{ticks.firstHash} + ticks.hashCount;
  if (ticks.hashCount > 0 &&
      (ticks.firstHash == 0 || hashesEnd > uint64_t{lockstep.localFrames} + HISTORY / 2)) {
    return reject(lockstep);
  }
  for (int i = 0; i < ticks.inputCount; ++i) {
    const uint32_t tick = ticks.firstInput + static_cast<uint32_t>(i);
    if (tick < firstInputTick(lockstep)) continue;
    const uint32_t at = slot(tick);
    // A resent tick must repeat the inputs already held for it; the mark ensures that the slot
    // still belongs to that tick.
    if (lockstep.remoteInputTick[at] == tick + 1 && lockstep.remoteInputs[at] != ticks.inputs[i]) {
      return reject(lockstep);
    }
  }

  // Packets can overtake each other, so an older acknowledgement must not move these back.
  lockstep.localAcked = std::max(lockstep.localAcked, ticks.inputAck);
  lockstep.hashAcked = std::max(lockstep.hashAcked, ticks.hashAck);
  for (int i = 0; i < ticks.inputCount; ++i) {
    const uint32_t tick = ticks.firstInput + static_cast<uint32_t>(i);
    if (tick <= lockstep.remoteContiguous) continue;  // long known
    lockstep.remoteInputs[slot(tick)] = ticks.inputs[i];
    lockstep.remoteInputTick[slot(tick)] = tick + 1;
  }
  // Marks hold tick + 1, hence the + 2. If 104 arrives while remoteContiguous is 102, it stays
  // there; once 103 arrives, it moves to 104.
  while (lockstep.remoteInputTick[slot(lockstep.remoteContiguous + 1)] ==
         lockstep.remoteContiguous + 2) {
    ++lockstep.remoteContiguous;
  }
  for (int i = 0; i < ticks.hashCount; ++i) {
    const uint32_t frame = ticks.firstHash + static_cast<uint32_t>(i);
    if (frame <= lockstep.remoteHashContiguous) continue;
    lockstep.remoteHashes[slot(frame)] = ticks.hashes[i];
    lockstep.remoteHashFrame[slot(frame)] = frame;
  }
  while (lockstep.remoteHashFrame[slot(lockstep.remoteHashContiguous + 1)] ==
         lockstep.remoteHashContiguous + 1) {
    ++lockstep.remoteHashContiguous;
  }
  compareHashes(lockstep);
  return true;
}

// Changes no state, so unacknowledged entries are repeated in each packet until acknowledged,
// which covers losses. With localAcked 102 and localNext 106, it sends ticks 103 to 105.
Ticks ticksToSend(const Lockstep& lockstep) {
  Ticks ticks;
  ticks.inputAck = lockstep.remoteContiguous;
  ticks.hashAck = lockstep.remoteHashContiguous;
  ticks.firstInput = lockstep.localAcked + 1;
  const uint32_t inputs = lockstep.localNext - ticks.firstInput;
  ticks.inputCount = static_cast<uint8_t>(std::min<uint32_t>(inputs, MAX_INPUTS_PER_PACKET));
  for (int i = 0; i < ticks.inputCount; ++i) {
    ticks.inputs[i] = lockstep.localInputs[slot(ticks.firstInput + static_cast<uint32_t>(i))];
  }
  // Hashes too old to be kept are not sent; the other machine can't be that far behind.
  const uint32_t oldestKept =
      lockstep.localFrames >= HISTORY ? lockstep.localFrames - HISTORY + 1 : 1;
  ticks.firstHash = std::max(lockstep.hashAcked + 1, oldestKept);
  // When all hashes are acknowledged, firstHash is localFrames + 1 and the unsigned subtraction
  // would wrap, so the count is set to 0.
  const uint32_t hashes =
      lockstep.localFrames >= ticks.firstHash ? lockstep.localFrames - ticks.firstHash + 1 : 0;
  ticks.hashCount = static_cast<uint8_t>(std::min<uint32_t>(hashes, MAX_HASHES_PER_PACKET));
  for (int i = 0; i < ticks.hashCount; ++i) {
    ticks.hashes[i] = lockstep.localHashes[slot(ticks.firstHash + static_cast<uint32_t>(i))];
  }
  return ticks;
}

}  // namespace net
