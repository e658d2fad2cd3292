#include "platform/audio/mixer.h"

#include <algorithm>

#include "platform/audio/sine.h"

namespace platform::audio {

namespace {

constexpr int32_t MASTER_UNITY = 1 << 16;            // the master ramp is Q16
constexpr int64_t LIMITER_UNITY = int64_t{1} << 24;  // the limiter's gain is Q24
constexpr int32_t SQRT2_Q15 = 46341;
constexpr uint64_t NOTHING_WAITING = UINT64_MAX;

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

// The ramp's share of the way at each step, Q15: (1 - cos(pi k / RAMP_FRAMES)) / 2, which leaves
// and reaches its ends flat, so that a fade adds no corner of its own to the sound it fades.
constexpr std::array<int32_t, RAMP_FRAMES + 1> makeRampShape() {
  static_assert(2 * RAMP_FRAMES == SINE_QUARTER_STEPS, "a ramp step is two steps of the sine");
  std::array<int32_t, RAMP_FRAMES + 1> shape{};
  for (size_t k = 0; k <= RAMP_FRAMES; ++k) {
    const int64_t sine = SINE_QUARTER[2 * k];
    shape[k] = static_cast<int32_t>((sine * sine + (1 << 14)) >> 15);
  }
  return shape;
}
constexpr std::array<int32_t, RAMP_FRAMES + 1> RAMP_SHAPE = makeRampShape();

int32_t rampValue(const GainRamp& ramp) {
  const int64_t way = int64_t{ramp.to - ramp.from} * RAMP_SHAPE[static_cast<size_t>(ramp.step)];
  return ramp.from + static_cast<int32_t>(way >> 15);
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

// A free shared slot, else one whose voice is fading out, else the oldest shared voice that does
// not loop; -1 when all loop.
int sharedSlot(const Mixer& mixer) {
  int fading = -1;
  int oldest = -1;
  for (int slot = FIRST_SHARED_VOICE; slot < MAX_VOICES; ++slot) {
    const Voice& voice = mixer.voices[static_cast<size_t>(slot)];
    if (voice.sound == nullptr) return slot;
    if (voice.stopping) {
      if (fading < 0) fading = slot;
    } else if (!voice.loop &&
               (oldest < 0 ||
                voice.startOrder < mixer.voices[static_cast<size_t>(oldest)].startOrder)) {
      oldest = slot;
    }
  }
  return fading >= 0 ? fading : oldest;
}

void stop(Voice& voice) {
  // A second stop is ignored, as it would restart the ramp and draw the fade out.
  if (voice.sound == nullptr || voice.stopping) return;
  voice.stopping = true;
  rampTo(voice.left, 0);
  rampTo(voice.right, 0);
}

// The voice goes on in a spare voice of its own, fading out from where it is, so that its slot
// can be taken without a click. With every spare busy, the one nearest to silence makes room.
void fadeAside(Mixer& mixer, const Voice& voice) {
  Voice* spare = &mixer.fading[0];
  for (Voice& fading : mixer.fading) {
    if (fading.sound == nullptr) {
      spare = &fading;
      break;
    }
    if (fading.left.step > spare->left.step) spare = &fading;
  }
  *spare = voice;
  stop(*spare);
}

void apply(Mixer& mixer, const MixCommand& command) {
  switch (command.kind) {
    case CommandKind::play: {
      if (!playable(*command.sound)) return;
      const int slot = command.slot == VOICE_ANY ? sharedSlot(mixer) : command.slot;
      if (slot < 0) return;
      Voice& voice = mixer.voices[static_cast<size_t>(slot)];
      // One that has not sounded yet (started at this same frame) has nothing to fade.
      if (voice.sound != nullptr && voice.position != 0) fadeAside(mixer, voice);
      voice = Voice{};
      voice.sound = command.sound;
      voice.pitch = command.settings.pitch;
      voice.loop = command.loop;
      voice.startOrder = ++mixer.starts;
      const SideGains gains = sideGains(*command.sound, command.settings);
      voice.left = GainRamp{gains.left, gains.left, RAMP_FRAMES};
      voice.right = GainRamp{gains.right, gains.right, RAMP_FRAMES};
      return;
    }
    case CommandKind::change: {
      Voice& voice = mixer.voices[static_cast<size_t>(command.slot)];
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

// --- The commands kept apart from a full queue

std::atomic<uint64_t>* keptPlaceOf(KeptCommands& kept, const MixCommand& command) {
  switch (command.kind) {
    case CommandKind::stop:
      return &kept.stops[static_cast<size_t>(command.slot)];
    case CommandKind::stopAll:
      return &kept.stopAll;
    case CommandKind::masterVolume:
      return &kept.masterVolume;
    case CommandKind::mute:
      return &kept.mute;
    default:
      return nullptr;
  }
}

// One kept command, when every command before its place has taken effect.
void takeKept(Mixer& mixer, std::atomic<uint64_t>& kept, MixCommand command, size_t head) {
  uint64_t value = kept.load(std::memory_order_acquire);
  if (value == 0 || (value >> 8) - 1 > head) return;
  // A newer one kept meanwhile stays for its own place.
  if (!kept.compare_exchange_strong(value, 0, std::memory_order_acq_rel)) return;
  command.value = static_cast<int32_t>(value & 0xFF);
  apply(mixer, command);
}

void takeKeptCommands(Mixer& mixer, size_t head) {
  MixCommand command;
  command.kind = CommandKind::stop;
  for (int slot = 0; slot < MAX_VOICES; ++slot) {
    command.slot = static_cast<int8_t>(slot);
    takeKept(mixer, mixer.kept.stops[static_cast<size_t>(slot)], command, head);
  }
  for (const CommandKind kind :
       {CommandKind::stopAll, CommandKind::masterVolume, CommandKind::mute}) {
    command.kind = kind;
    takeKept(mixer, *keptPlaceOf(mixer.kept, command), command, head);
  }
}

bool peekCommand(const CommandQueue& queue, MixCommand& command) {
  const size_t head = queue.head.load(std::memory_order_relaxed);
  const size_t tail = queue.tail.load(std::memory_order_acquire);
  if (head == tail) return false;
  command = queue.commands[head % COMMAND_CAPACITY];
  return true;
}

// Applies, in order, the commands due by the next frame to mix; the frame the first of the rest is
// due at, or NOTHING_WAITING. At most a queue's worth in one call of the mixing side (counted in
// taken), so that a producer that never stops cannot hold the mix up.
uint64_t takeDueCommands(Mixer& mixer, size_t& taken) {
  CommandQueue& queue = mixer.queue;
  MixCommand command;
  for (;;) {
    const size_t head = queue.head.load(std::memory_order_relaxed);
    takeKeptCommands(mixer, head);
    if (taken == COMMAND_CAPACITY || !peekCommand(queue, command)) return NOTHING_WAITING;
    if (command.due > mixer.mixed && command.due - mixer.mixed <= MAX_COMMAND_DELAY) {
      return command.due;
    }
    apply(mixer, command);
    queue.head.store(head + 1, std::memory_order_release);
    ++taken;
  }
}

bool send(Mixer& mixer, const MixCommand& command) {
  if (pushCommand(mixer.queue, command)) return true;
  std::atomic<uint64_t>* kept = keptPlaceOf(mixer.kept, command);
  if (kept == nullptr) return false;
  const uint64_t place = mixer.queue.tail.load(std::memory_order_relaxed);
  kept->store((place + 1) << 8 | static_cast<uint64_t>(command.value & 0xFF),
              std::memory_order_release);
  return true;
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

// The summed frames times the master volume, under the limiter, into out.
void finishFrames(Mixer& mixer, int16_t* out, size_t frames) {
  constexpr int64_t CEILING = int64_t{LIMIT_LEVEL} << 24;
  int64_t gain = mixer.limiterGain;
  for (size_t k = 0; k < frames; ++k) {
    const int64_t master = nextRampValue(mixer.master);
    const int64_t left = (mixer.sum[2 * k] * master + (1 << 15)) >> 16;
    const int64_t right = (mixer.sum[2 * k + 1] * master + (1 << 15)) >> 16;
    const int64_t peak = std::max(left < 0 ? -left : left, right < 0 ? -right : right);
    if (peak * gain > CEILING) gain = CEILING / peak;
    out[2 * k] = saturated((left * gain + (1 << 23)) >> 24);
    out[2 * k + 1] = saturated((right * gain + (1 << 23)) >> 24);
    // Rounded up, so that it comes all the way back.
    gain += (LIMITER_UNITY - gain + (1 << LIMIT_RELEASE_SHIFT) - 1) >> LIMIT_RELEASE_SHIFT;
  }
  mixer.limiterGain = static_cast<int32_t>(gain);
}

void mixFrames(Mixer& mixer, int16_t* out, size_t frames) {
  for (size_t done = 0; done < frames;) {
    const size_t chunk = std::min(MIX_CHUNK_FRAMES, frames - done);
    std::fill(mixer.sum.begin(), mixer.sum.begin() + static_cast<std::ptrdiff_t>(2 * chunk), 0);
    for (Voice& voice : mixer.voices) {
      if (voice.sound != nullptr) mixVoice(voice, mixer.sum.data(), chunk);
    }
    for (Voice& voice : mixer.fading) {
      if (voice.sound != nullptr) mixVoice(voice, mixer.sum.data(), chunk);
    }
    finishFrames(mixer, out + 2 * done, chunk);
    done += chunk;
  }
}

// frames frames on the clock, each command at its frame: mixed into out, or, without out, only
// counted.
void runClock(Mixer& mixer, int16_t* out, size_t frames) {
  size_t taken = 0;
  for (size_t done = 0;;) {
    const uint64_t due = takeDueCommands(mixer, taken);
    if (done == frames) return;
    size_t span = frames - done;
    if (due != NOTHING_WAITING)
      span = static_cast<size_t>(std::min<uint64_t>(span, due - mixer.mixed));
    if (out != nullptr) mixFrames(mixer, out + 2 * done, span);
    mixer.mixed += span;
    done += span;
  }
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
  if (!peekCommand(queue, command)) return false;
  queue.head.store(queue.head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  return true;
}

// --- The program's side

bool playSound(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings, bool loop,
               uint64_t due) {
  if (!playable(sound) || (!isSlot(slot) && slot != VOICE_ANY)) return false;
  MixCommand command;
  command.kind = CommandKind::play;
  command.slot = static_cast<int8_t>(slot);
  command.sound = &sound;
  command.settings = clamped(settings);
  command.loop = loop;
  command.due = due;
  return send(mixer, command);
}

bool changeVoice(Mixer& mixer, int slot, VoiceSettings settings, uint64_t due) {
  if (!isSlot(slot)) return false;
  MixCommand command;
  command.kind = CommandKind::change;
  command.slot = static_cast<int8_t>(slot);
  command.settings = clamped(settings);
  command.due = due;
  return send(mixer, command);
}

bool stopVoice(Mixer& mixer, int slot, uint64_t due) {
  if (!isSlot(slot)) return false;
  MixCommand command;
  command.kind = CommandKind::stop;
  command.slot = static_cast<int8_t>(slot);
  command.due = due;
  return send(mixer, command);
}

bool stopAllVoices(Mixer& mixer, uint64_t due) {
  MixCommand command;
  command.kind = CommandKind::stopAll;
  command.due = due;
  return send(mixer, command);
}

bool setMasterVolume(Mixer& mixer, int percent, uint64_t due) {
  MixCommand command;
  command.kind = CommandKind::masterVolume;
  command.value = std::clamp(percent, 0, 100);
  command.due = due;
  return send(mixer, command);
}

bool setMuted(Mixer& mixer, bool muted, uint64_t due) {
  MixCommand command;
  command.kind = CommandKind::mute;
  command.value = muted ? 1 : 0;
  command.due = due;
  return send(mixer, command);
}

// --- The mixing side

void mixAudio(Mixer& mixer, int16_t* out, size_t frames) {
  runClock(mixer, out, out != nullptr ? frames : 0);
}

void skipAudio(Mixer& mixer, size_t frames) {
  runClock(mixer, nullptr, frames);
}

uint64_t mixedFrames(const Mixer& mixer) {
  return mixer.mixed;
}

bool voicePlaying(const Mixer& mixer, int slot) {
  // A voice that is fading out still counts as playing until mixVoice frees it.
  return isSlot(slot) && mixer.voices[static_cast<size_t>(slot)].sound != nullptr;
}

}  // namespace platform::audio
