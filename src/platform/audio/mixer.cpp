/*
 * Mixes voices into stereo frames in fixed-point arithmetic, steered by commands from another
 * thread. The sending functions check and clamp their arguments, then push a MixCommand; mixAudio
 * pops the commands, apply turns them into changes of voices and ramps, and mixVoice adds each
 * busy voice into a 32-bit sum that is scaled by the master ramp and clipped. Voices, ramps and
 * sum are touched only on the mixing side, so the queue's two indexes are all the synchronization
 * there is. Since apply indexes the voices without checking, slots must be validated before they
 * are queued.
 */
#include "platform/audio/mixer.h"

#include <algorithm>

#include "platform/audio/sine.h"

namespace platform::audio {

namespace {

constexpr int32_t MASTER_UNITY = 1 << 16;  // the master ramp is Q16
constexpr int32_t SQRT2_Q15 = 46341;

bool isSlot(int slot) {
  return slot >= 0 && slot < MAX_VOICES;
}

// Both conditions matter to mixVoice: it reads one or two samples a frame, and takes the position
// modulo the length, which must not be zero.
bool playable(const Sound& sound) {
  return (sound.channels == 1 || sound.channels == 2) && sound.frames() > 0;
}

// Runs on the sending side. The pan limit is also what keeps the table indexes in sideGains within
// 0 .. 256.
VoiceSettings clamped(VoiceSettings settings) {
  settings.pitch = std::clamp(settings.pitch, PITCH_MIN, PITCH_MAX);
  settings.gain = std::clamp(settings.gain, 0, GAIN_MAX);
  settings.pan = std::clamp(settings.pan, PAN_LEFT, PAN_RIGHT);
  return settings;
}

// --- Gains

int32_t rampValue(const GainRamp& ramp) {
  // Step 0 gives from and step RAMP_FRAMES gives to; from 0 to 32768, step 64 gives 16384.
  return ramp.from + (ramp.to - ramp.from) * ramp.step / RAMP_FRAMES;
}

void rampTo(GainRamp& ramp, int32_t target) {
  // Starts from the value reached so far, so a ramp that is cut short by another goes on without a
  // jump. This must come before to and step are overwritten.
  ramp.from = rampValue(ramp);
  ramp.to = target;
  ramp.step = 0;
}

// The value for this frame, and on to the next.
int32_t nextRampValue(GainRamp& ramp) {
  if (ramp.step >= RAMP_FRAMES) return ramp.to;
  const int32_t value = rampValue(ramp);
  ++ramp.step;
  return value;
}

struct SideGains {
  int32_t left;  // Q15
  int32_t right;
};

// Folds pan and voice gain into one Q15 factor a side, so mixing needs a single multiplication per
// sample. A mono sound in the middle at GAIN_UNITY gets 23170 on both sides, which is 0.707.
SideGains sideGains(const Sound& sound, const VoiceSettings& settings) {
  constexpr int32_t MIDDLE = SINE_QUARTER_STEPS / 2;
  int32_t left = SINE_QUARTER[static_cast<size_t>(MIDDLE - settings.pan)];   // cos
  int32_t right = SINE_QUARTER[static_cast<size_t>(MIDDLE + settings.pan)];  // sin
  if (sound.channels == 2) {
    // Balance: sqrt(2) puts the middle back at unity for both channels.
    left = std::min(SINE_ONE, (left * SQRT2_Q15 + (1 << 14)) >> 15);
    // The cap matters off the middle: at PAN_RIGHT the product would be 46341, and it is held at
    // 32768.
    right = std::min(SINE_ONE, (right * SQRT2_Q15 + (1 << 14)) >> 15);
  }
  return {(left * settings.gain + (1 << 11)) >> 12, (right * settings.gain + (1 << 11)) >> 12};
}

int32_t masterTarget(const Mixer& mixer) {
  // masterPercent is left alone by a mute, so unmuting finds the volume again, even one set while
  // muted. 80 percent gives 52428.
  return mixer.muted ? 0 : mixer.masterPercent * MASTER_UNITY / 100;
}

// --- Commands, on the mixing side

// A free shared slot, else the oldest shared voice that does not loop; -1 when all loop.
int sharedSlot(const Mixer& mixer) {
  int oldest = -1;
  for (int slot = FIRST_SHARED_VOICE; slot < MAX_VOICES; ++slot) {
    const Voice& voice = mixer.voices[static_cast<size_t>(slot)];
    if (voice.sound == nullptr) return slot;
    // A looping voice is passed over even while it fades out; its slot comes back only when the
    // fade has ended.
    if (!voice.loop &&
        (oldest < 0 || voice.startOrder < mixer.voices[static_cast<size_t>(oldest)].startOrder)) {
      oldest = slot;
    }
  }
  return oldest;
}

void stop(Voice& voice) {
  // A second stop is ignored, as it would restart the ramp and draw the fade out.
  if (voice.sound == nullptr || voice.stopping) return;
  voice.stopping = true;
  rampTo(voice.left, 0);
  rampTo(voice.right, 0);
}

void apply(Mixer& mixer, const MixCommand& command) {
  switch (command.kind) {
    case CommandKind::play: {
      // The first look at the sound's contents, made before a slot is chosen, so an unplayable
      // sound does not cut off a voice that is playing.
      if (!playable(*command.sound)) return;
      const int slot = command.slot == VOICE_ANY ? sharedSlot(mixer) : command.slot;
      if (slot < 0) return;
      Voice& voice = mixer.voices[static_cast<size_t>(slot)];
      // Clears the old voice's position and stopping flag too; without that the new sound could
      // begin midway or fade at once.
      voice = Voice{};
      voice.sound = command.sound;
      voice.pitch = command.settings.pitch;
      voice.loop = command.loop;
      voice.startOrder = ++mixer.starts;
      const SideGains gains = sideGains(*command.sound, command.settings);
      // A ramp already at its end, so the first sample is heard at full gain.
      voice.left = GainRamp{gains.left, gains.left, RAMP_FRAMES};
      voice.right = GainRamp{gains.right, gains.right, RAMP_FRAMES};
      return;
    }
    case CommandKind::change: {
      Voice& voice = mixer.voices[static_cast<size_t>(command.slot)];
      // A fading voice takes no changes: a new gain target would bring it back up before it is
      // freed.
      if (voice.sound == nullptr || voice.stopping) return;
      voice.pitch = command.settings.pitch;
      const SideGains gains = sideGains(*voice.sound, command.settings);
      rampTo(voice.left, gains.left);
      rampTo(voice.right, gains.right);
      return;
    }
    case CommandKind::stop:
      stop(mixer.voices[static_cast<size_t>(command.slot)]);
      return;
    case CommandKind::stopAll:
      // Includes the slots that belong to the caller, not just the shared ones.
      for (Voice& voice : mixer.voices) stop(voice);
      return;
    case CommandKind::masterVolume:
      mixer.masterPercent = command.value;
      rampTo(mixer.master, masterTarget(mixer));
      return;
    case CommandKind::mute:
      mixer.muted = command.value != 0;
      rampTo(mixer.master, masterTarget(mixer));
      return;
  }
}

// --- Mixing

// Between two samples by the 16-bit fraction of the position.
int32_t between(int32_t low, int32_t high, int32_t fraction) {
  return low + static_cast<int32_t>(int64_t{high - low} * fraction >> 16);
}

// Adds frames frames of one voice into sum (stereo pairs, Q0); frees the voice when its sound
// ends or its fade-out is over.
void mixVoice(Voice& voice, int32_t* sum, size_t frames) {
  const Sound& sound = *voice.sound;
  const int16_t* samples = sound.samples.data();
  const size_t length = sound.frames();
  const uint64_t end = uint64_t{length} << 16;
  const bool stereo = sound.channels == 2;
  for (size_t k = 0; k < frames; ++k) {
    // Checked before a frame is read, so a voice that reaches its end on the last frame of a chunk
    // keeps its slot until it is mixed again.
    if (voice.position >= end) {
      if (!voice.loop) {
        voice.sound = nullptr;
        return;
      }
      // The remainder keeps the fraction, so a loop does not drift: in a loop of 4 frames,
      // position 4.5 becomes 0.5. It also covers a pitch step longer than the whole sound.
      voice.position %= end;
    }
    // The left ramp speaks for both, as the two are always restarted and advanced together.
    if (voice.stopping && voice.left.step >= RAMP_FRAMES) {
      voice.sound = nullptr;
      return;
    }
    // Position 0x18000 is frame 1 with fraction 0x8000, halfway to frame 2.
    const size_t at = static_cast<size_t>(voice.position >> 16);
    // The last frame blends into the first when looping, so the seam is smooth; otherwise it
    // blends with itself, which avoids reading past the samples.
    const size_t next = at + 1 < length ? at + 1 : voice.loop ? 0 : at;
    const int32_t fraction = static_cast<int32_t>(voice.position & 0xFFFF);
    int32_t left;
    int32_t right;
    if (stereo) {
      left = between(samples[2 * at], samples[2 * next], fraction);
      right = between(samples[2 * at + 1], samples[2 * next + 1], fraction);
    } else {
      left = right = between(samples[at], samples[next], fraction);
    }
    // 64 bits, because a full-scale sample times the largest gain (32768 * 131072) does not fit in
    // 32.
    const int64_t leftGain = nextRampValue(voice.left);
    const int64_t rightGain = nextRampValue(voice.right);
    // A voice adds at most about 131072 in size, so all 16 together stay near 2.1 million, far
    // inside the 32-bit sum.
    sum[2 * k] += static_cast<int32_t>((left * leftGain + (1 << 14)) >> 15);
    sum[2 * k + 1] += static_cast<int32_t>((right * rightGain + (1 << 14)) >> 15);
    voice.position += voice.pitch;
  }
}

// Clips rather than wraps: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t saturated(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

// --- The queue

bool pushCommand(CommandQueue& queue, const MixCommand& command) {
  const size_t tail = queue.tail.load(std::memory_order_relaxed);
  const size_t head = queue.head.load(std::memory_order_acquire);
  // The indexes only grow and are reduced when used, so their difference is the number waiting:
  // tail 300 and head 44 mean 256, a full queue. Unsigned wraparound does no harm, as the capacity
  // is a power of two.
  if (tail - head >= COMMAND_CAPACITY) return false;
  queue.commands[tail % COMMAND_CAPACITY] = command;
  queue.tail.store(tail + 1, std::memory_order_release);
  return true;
}

bool popCommand(CommandQueue& queue, MixCommand& command) {
  const size_t head = queue.head.load(std::memory_order_relaxed);
  const size_t tail = queue.tail.load(std::memory_order_acquire);
  if (head == tail) return false;
  command = queue.commands[head % COMMAND_CAPACITY];
  // Moved on only after the copy; earlier, the producer could overwrite the slot while it is being
  // read.
  queue.head.store(head + 1, std::memory_order_release);
  return true;
}

// --- The program's side

bool playSound(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings, bool loop) {
  // Reads the sound on the calling thread, so its loading must be finished by now.
  if (!playable(sound)) return false;
  return playSoundAsLoaded(mixer, slot, sound, settings, loop);
}

bool playSoundAsLoaded(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings,
                       bool loop) {
  if (!isSlot(slot) && slot != VOICE_ANY) return false;
  MixCommand command;
  command.kind = CommandKind::play;
  // Every slot number and VOICE_ANY (-1) fit in eight bits.
  command.slot = static_cast<int8_t>(slot);
  command.sound = &sound;
  command.settings = clamped(settings);
  command.loop = loop;
  return pushCommand(mixer.queue, command);
}

bool changeVoice(Mixer& mixer, int slot, VoiceSettings settings) {
  // VOICE_ANY is refused here: a change has to name its voice.
  if (!isSlot(slot)) return false;
  MixCommand command;
  command.kind = CommandKind::change;
  command.slot = static_cast<int8_t>(slot);
  command.settings = clamped(settings);
  return pushCommand(mixer.queue, command);
}

bool stopVoice(Mixer& mixer, int slot) {
  if (!isSlot(slot)) return false;
  MixCommand command;
  command.kind = CommandKind::stop;
  command.slot = static_cast<int8_t>(slot);
  return pushCommand(mixer.queue, command);
}

bool stopAllVoices(Mixer& mixer) {
  MixCommand command;
  command.kind = CommandKind::stopAll;
  return pushCommand(mixer.queue, command);
}

bool setMasterVolume(Mixer& mixer, int percent) {
  MixCommand command;
  command.kind = CommandKind::masterVolume;
  command.value = std::clamp(percent, 0, 100);
  return pushCommand(mixer.queue, command);
}

bool setMuted(Mixer& mixer, bool muted) {
  MixCommand command;
  command.kind = CommandKind::mute;
  command.value = muted ? 1 : 0;
  return pushCommand(mixer.queue, command);
}

// --- The mixing side

void mixAudio(Mixer& mixer, int16_t* out, size_t frames) {
  // At most a queue's worth, so a producer that never stops cannot hold the mix up.
  MixCommand command;
  for (size_t taken = 0; taken < COMMAND_CAPACITY && popCommand(mixer.queue, command); ++taken) {
    apply(mixer, command);
  }

  // The sum holds MIX_CHUNK_FRAMES frames, so longer requests go in pieces: 600 frames are mixed
  // as 256, 256 and 88. Positions and ramps live in the mixer and carry over between pieces.
  for (size_t done = 0; done < frames;) {
    const size_t chunk = std::min(MIX_CHUNK_FRAMES, frames - done);
    std::fill(mixer.sum.begin(), mixer.sum.begin() + static_cast<std::ptrdiff_t>(2 * chunk), 0);
    for (Voice& voice : mixer.voices) {
      if (voice.sound != nullptr) mixVoice(voice, mixer.sum.data(), chunk);
    }
    int16_t* to = out + 2 * done;
    for (size_t k = 0; k < chunk; ++k) {
      // Taken once a frame and used for both sides; a call for each side would run the ramp at
      // double speed.
      const int64_t master = nextRampValue(mixer.master);
      to[2 * k] = saturated((mixer.sum[2 * k] * master + (1 << 15)) >> 16);
      to[2 * k + 1] = saturated((mixer.sum[2 * k + 1] * master + (1 << 15)) >> 16);
    }
    done += chunk;
  }
}

bool voicePlaying(const Mixer& mixer, int slot) {
  // A voice that is fading out still counts as playing until mixVoice frees it.
  return isSlot(slot) && mixer.voices[static_cast<size_t>(slot)].sound != nullptr;
}

}  // namespace platform::audio
