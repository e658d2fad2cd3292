// The game's own mixer: up to MAX_VOICES voices over loaded Sounds, mixed into interleaved stereo
// 16-bit frames. Everything is integer arithmetic, so the same commands give the same samples on
// every machine; that is what lets a recorded run's sound be compared sample for sample.
//
// Two threads meet here and nowhere else:
//   - the program's thread (the single producer) starts, changes and stops voices with the
//     play/change/stop/set functions below; each only puts a command into a fixed-size lock-free
//     queue and returns at once;
//   - the mixing side (the single consumer: the audio device's callback, or the headless
//     recorder) calls mixAudio. It allocates nothing, takes no lock and never waits for the
//     program.
// Only one thread may send and only one may mix.
//
// Time. The mixer counts the frames it has mixed since it began (mixedFrames): that count is the
// audio clock. Each command carries the frame it is due at, and takes effect at exactly that
// frame, whatever the buffers the mixing side asks for: two starts a frame apart inside one
// buffer are two starts, a frame apart. Commands take effect in the order sent: one that is not
// due yet holds back those after it. A command due at a frame already mixed (AT_ONCE, 0, is
// always one) takes effect at the next frame mixed, as does one due so far ahead that its clock
// must have gone wrong.
//
// Voices by slot. Slots 0 .. FIRST_SHARED_VOICE - 1 belong to the caller: it names them itself
// (the engines' voices, which run on and change every frame) and nothing else ever takes them.
// A sound started with VOICE_ANY goes to a free slot of the rest, else to one whose voice is
// fading out, else it takes the slot of the oldest voice there that does not loop; when they all
// loop it is not played. A voice that does not loop frees its slot by itself when its sound ends.
//
// Clicks: a change of gain or pan, a stop and the master volume move over RAMP_FRAMES frames on an
// S-shaped curve instead of jumping. A voice that a start replaces, or takes the slot of, is not
// cut: it fades out over the same ramp in a spare voice of its own while the new one starts at
// once, at the first sample of its sound.
//
// Loudness: the voices are summed in 32 bits, times the master volume, and a peak limiter keeps
// the sum under LIMIT_LEVEL: a peak beyond it turns the whole mix down at once, just enough, and
// the mix comes back up over a tenth of a second, so that loud moments are quieter, never
// clipped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/sound.h"

namespace platform::audio {

inline constexpr int MAX_VOICES = 16;
inline constexpr int FIRST_SHARED_VOICE = 4;
inline constexpr int VOICE_ANY = -1;
// Voices cut by a start, fading out beside the one that replaced them. When all are busy, the one
// nearest to silence makes room.
inline constexpr int FADING_VOICES = 8;

// Pitch: how far a voice steps through its sound per mixed frame, Q16.16 (PITCH_UNITY plays the
// sound at its own rate, twice that an octave higher and twice as fast). Clamped to the range.
inline constexpr uint32_t PITCH_UNITY = 1u << 16;
inline constexpr uint32_t PITCH_MIN = PITCH_UNITY / 16;
inline constexpr uint32_t PITCH_MAX = PITCH_UNITY * 16;

// Gain of one voice, linear, Q12: GAIN_UNITY leaves the sound's samples as they are. Clamped.
inline constexpr int32_t GAIN_UNITY = 1 << 12;
inline constexpr int32_t GAIN_MAX = 4 * GAIN_UNITY;

// Pan from PAN_LEFT (left only) through 0 (the middle) to PAN_RIGHT (right only), constant power:
// the left gain is cos and the right gain sin of an angle from 0 to 90 degrees, so a sound keeps
// the same loudness wherever it is on the screen, where a linear pan would make the middle 3 dB
// quieter than the sides. A mono sound in the middle plays at 0.707 on each side. A stereo sound
// is balanced instead: the middle leaves both channels as they are, and one side fades the other
// channel out. Clamped to the range.
inline constexpr int32_t PAN_LEFT = -128;
inline constexpr int32_t PAN_RIGHT = 128;

inline constexpr int RAMP_FRAMES = 128;  // 2.7 ms at 48 kHz
inline constexpr size_t COMMAND_CAPACITY = 512;
inline constexpr int MASTER_VOLUME_DEFAULT = 80;  // percent

// The limiter's ceiling, 1 dB under full scale, and how fast the mix comes back after a peak: by
// 1/2^LIMIT_RELEASE_SHIFT of the way each frame (a time constant of 85 ms).
inline constexpr int32_t LIMIT_LEVEL = 29205;
inline constexpr int LIMIT_RELEASE_SHIFT = 12;

inline constexpr uint64_t AT_ONCE = 0;
// A command due further ahead than this is taken for a clock gone wrong, and applied at once.
inline constexpr uint64_t MAX_COMMAND_DELAY = MIX_RATE / 2;

struct Mixer;

struct VoiceSettings {
  uint32_t pitch = PITCH_UNITY;
  int32_t gain = GAIN_UNITY;
  int32_t pan = 0;
};

// --- The program's side. Each returns false, and changes nothing, when its arguments are wrong
// (a slot out of range, an empty sound, a sound of other than one or two channels) or the queue is
// full; a full queue means the mixing side has not run for a while (no audio device, say). A
// start or a change is then dropped rather than waited for; a stop, a stop of all, the master
// volume and the mute are kept apart from the queue instead (the last of each kind), and take
// effect in their place among the commands once the mixing side comes back.
//
// `due` is the mixer's frame the command takes effect at (see Time above).
//
// A Sound must stay alive and unchanged for as long as a voice may play it: load every sound
// before the first command that names it, and release it only after mixing has stopped.

// Starts sound in slot (0 .. MAX_VOICES - 1, or VOICE_ANY), replacing whatever played there.
bool playSound(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings,
               bool loop = false, uint64_t due = AT_ONCE);
// The voice would outlive a temporary sound.
bool playSound(Mixer& mixer, int slot, const Sound&& sound, VoiceSettings settings,
               bool loop = false, uint64_t due = AT_ONCE) = delete;
// New pitch at once, new gain and pan ramped; nothing when the slot is free by then.
bool changeVoice(Mixer& mixer, int slot, VoiceSettings settings, uint64_t due = AT_ONCE);
// Fades the voice out over RAMP_FRAMES and frees its slot.
bool stopVoice(Mixer& mixer, int slot, uint64_t due = AT_ONCE);
bool stopAllVoices(Mixer& mixer, uint64_t due = AT_ONCE);
// 0..100 percent, linear, applied to the whole mix; clamped.
bool setMasterVolume(Mixer& mixer, int percent, uint64_t due = AT_ONCE);
// Silences the whole mix (ramped); voices go on playing, so unmuting comes back to where they are.
bool setMuted(Mixer& mixer, bool muted, uint64_t due = AT_ONCE);

// --- The mixing side.

// Writes frames stereo frames (left, right) into out: the sum of the voices, times the master
// volume, under the limiter; each command taking effect at its frame. With no frames it only
// takes the commands already due.
void mixAudio(Mixer& mixer, int16_t* out, size_t frames);
// Moves the clock on by frames and takes the commands due meanwhile, without playing anything:
// the voices stand still where they are (for a recorder that keeps nothing).
void skipAudio(Mixer& mixer, size_t frames);

// The audio clock: the frames mixed (or skipped) since the mixer began, the number of the next
// frame to be mixed. The mixing side's own; the program learns it from the backend.
uint64_t mixedFrames(const Mixer& mixer);

// Whether a slot holds a voice, as the mixing side last left it; call it from the mixing side, or
// while nothing mixes (tests, the headless recorder between buffers).
bool voicePlaying(const Mixer& mixer, int slot);

// --- The records behind it. Only this module's code touches their fields.

enum class CommandKind : uint8_t { play, change, stop, stopAll, masterVolume, mute };

struct MixCommand {
  CommandKind kind = CommandKind::stop;
  bool loop = false;
  int8_t slot = 0;
  int32_t value = 0;  // the master volume in percent, or 1 to mute
  uint64_t due = AT_ONCE;
  const Sound* sound = nullptr;
  VoiceSettings settings;
};

// Single producer, single consumer, fixed capacity. The producer owns tail, the consumer head;
// each publishes its index with release and reads the other's with acquire, so a command's fields
// are written before the consumer can see it. A command's place is the tail it was pushed at.
struct CommandQueue {
  std::array<MixCommand, COMMAND_CAPACITY> commands{};
  alignas(64) std::atomic<size_t> head{0};  // the next command to take
  alignas(64) std::atomic<size_t> tail{0};  // where the next command goes
};

// False when full.
bool pushCommand(CommandQueue& queue, const MixCommand& command);
// False when empty.
bool popCommand(CommandQueue& queue, MixCommand& command);

// The commands that a full queue had no room for, one of each kind (and a stop for each slot):
// each 0, or its place in the queue's order plus one, shifted over the value it carries. The
// producer writes them, the consumer takes them (and sets them back to 0) once every command
// before their place has taken effect.
struct KeptCommands {
  std::array<std::atomic<uint64_t>, MAX_VOICES> stops{};
  std::atomic<uint64_t> stopAll{0};
  std::atomic<uint64_t> masterVolume{0};
  std::atomic<uint64_t> mute{0};
};

// A gain moving from `from` to `to` over RAMP_FRAMES frames; `step` frames done.
struct GainRamp {
  int32_t from = 0;
  int32_t to = 0;
  int32_t step = RAMP_FRAMES;
};

struct Voice {
  const Sound* sound = nullptr;  // null: the slot is free
  uint64_t position = 0;         // in frames of the sound, Q16.16
  uint32_t pitch = PITCH_UNITY;
  bool loop = false;
  bool stopping = false;  // fading out; freed when the ramp ends
  uint64_t startOrder = 0;
  GainRamp left;  // Q15, voice gain and pan together
  GainRamp right;
};

// How many frames mixAudio sums at a time in its own accumulator.
inline constexpr size_t MIX_CHUNK_FRAMES = 256;

struct Mixer {
  CommandQueue queue;
  KeptCommands kept;
  // The rest belongs to the mixing side.
  uint64_t mixed = 0;
  std::array<Voice, MAX_VOICES> voices{};
  std::array<Voice, FADING_VOICES> fading{};
  uint64_t starts = 0;
  int32_t masterPercent = MASTER_VOLUME_DEFAULT;
  bool muted = false;
  GainRamp master{MASTER_VOLUME_DEFAULT * 65536 / 100, MASTER_VOLUME_DEFAULT * 65536 / 100,
                  RAMP_FRAMES};   // Q16
  int32_t limiterGain = 1 << 24;  // Q24
  std::array<int32_t, 2 * MIX_CHUNK_FRAMES> sum{};
};

}  // namespace platform::audio
