// The game's own mixer: up to MAX_VOICES voices over loaded Sounds, mixed into interleaved stereo
// 16-bit frames. Everything is integer arithmetic, so the same commands give the same samples on
// every machine; that is what lets a recorded run's sound be compared sample for sample.
//
// Two threads meet here and nowhere else:
//   - the program's thread (the single producer) starts, changes and stops voices with the
//     play/change/stop/set functions below; each only puts a command into a fixed-size lock-free
//     queue and returns at once;
//   - the mixing side (the single consumer: the audio device's callback, or the headless
//     recorder) calls mixAudio, which first takes every waiting command, then mixes. It allocates
//     nothing, takes no lock and never waits for the program.
// So a command takes effect at the start of the next buffer mixed after it was sent, in the order
// sent. Only one thread may send and only one may mix.
//
// Voices by slot. Slots 0 .. FIRST_SHARED_VOICE - 1 belong to the caller: it names them itself
// (the engines' voices, which run on and change every frame) and nothing else ever takes them.
// A sound started with VOICE_ANY goes to a free slot of the rest; when all of those are busy it
// takes the slot of the oldest voice there that does not loop, and when they all loop it is not
// played. A voice that does not loop frees its slot by itself when its sound ends.
//
// Clicks: a change of gain or pan, a stop and the master volume move over RAMP_FRAMES frames
// instead of jumping; a new voice starts at once, at the first sample of its sound.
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
inline constexpr size_t COMMAND_CAPACITY = 256;
inline constexpr int MASTER_VOLUME_DEFAULT = 80;  // percent

struct Mixer;

struct VoiceSettings {
  uint32_t pitch = PITCH_UNITY;
  int32_t gain = GAIN_UNITY;
  int32_t pan = 0;
};

// --- The program's side. Each returns false, and changes nothing, when its arguments are wrong
// (a slot out of range, an empty sound, a sound of other than one or two channels) or the queue is
// full; a full queue means the mixing side has not run for a while (no audio device, say), and
// the command is dropped rather than waited for.
//
// A Sound must stay alive and unchanged for as long as a voice may play it: load every sound
// before the first command that names it, and release it only after mixing has stopped.

// Starts sound in slot (0 .. MAX_VOICES - 1, or VOICE_ANY), replacing whatever played there.
bool playSound(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings,
               bool loop = false);
// The voice would outlive a temporary sound.
bool playSound(Mixer& mixer, int slot, const Sound&& sound, VoiceSettings settings,
               bool loop = false) = delete;
// The same for a sound that another thread may still be loading when the command is sent (the SDL
// backend loads its sounds while the game starts): nothing of the sound is read here, and the
// mixing side looks at it when it takes the command, playing nothing when it is empty or of other
// than one or two channels. The loading must be over before the mixing side first runs.
bool playSoundAsLoaded(Mixer& mixer, int slot, const Sound& sound, VoiceSettings settings,
                       bool loop = false);
bool playSoundAsLoaded(Mixer& mixer, int slot, const Sound&& sound, VoiceSettings settings,
                       bool loop = false) = delete;
// New pitch at once, new gain and pan ramped; nothing when the slot is free by then.
bool changeVoice(Mixer& mixer, int slot, VoiceSettings settings);
// Fades the voice out over RAMP_FRAMES and frees its slot.
bool stopVoice(Mixer& mixer, int slot);
bool stopAllVoices(Mixer& mixer);
// 0..100 percent, linear, applied to the whole mix; clamped.
bool setMasterVolume(Mixer& mixer, int percent);
// Silences the whole mix (ramped); voices go on playing, so unmuting comes back to where they are.
bool setMuted(Mixer& mixer, bool muted);

// --- The mixing side.

// Takes the waiting commands, then writes frames stereo frames (left, right) into out: the sum
// of the voices, times the master volume, clamped to the 16-bit range.
void mixAudio(Mixer& mixer, int16_t* out, size_t frames);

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
  const Sound* sound = nullptr;
  VoiceSettings settings;
};

// Single producer, single consumer, fixed capacity. The producer owns tail, the consumer head;
// each publishes its index with release and reads the other's with acquire, so a command's fields
// are written before the consumer can see it.
struct CommandQueue {
  std::array<MixCommand, COMMAND_CAPACITY> commands{};
  alignas(64) std::atomic<size_t> head{0};  // the next command to take
  alignas(64) std::atomic<size_t> tail{0};  // where the next command goes
};

// False when full.
bool pushCommand(CommandQueue& queue, const MixCommand& command);
// False when empty.
bool popCommand(CommandQueue& queue, MixCommand& command);

// A gain moving linearly from `from` to `to` over RAMP_FRAMES frames; `step` frames done.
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
  // The rest belongs to the mixing side.
  std::array<Voice, MAX_VOICES> voices{};
  uint64_t starts = 0;
  int32_t masterPercent = MASTER_VOLUME_DEFAULT;
  bool muted = false;
  GainRamp master{MASTER_VOLUME_DEFAULT * 65536 / 100, MASTER_VOLUME_DEFAULT * 65536 / 100,
                  RAMP_FRAMES};  // Q16
  std::array<int32_t, 2 * MIX_CHUNK_FRAMES> sum{};
};

}  // namespace platform::audio
