// What the audio door shares with a backend: the one mixer, the sounds by their numbers, the
// audio clock, and the loading of the sound files that both backends read alike.
//
// Threads: the program's thread names the sounds and is the mixer's only producer. A loader (the
// program's thread on the headless backend, a thread of its own on the SDL backend) fills each
// sound once, after the names are final, and marks it ready; the door sends no voice of a sound
// before it is, so a mixing side that takes a command finds its sound complete. The backend mixes
// on its own side: the SDL backend from its audio callback (or, while it has no device, from the
// thread that keeps the device), the headless backend on the program's thread as its clock moves.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"

namespace platform {

// A player's sound file: anything larger or longer is refused with one line on stderr.
inline constexpr size_t SOUND_FILE_LIMIT = size_t{8} << 20;
inline constexpr uint32_t SOUND_SECONDS_LIMIT = 10;

// A start of a sound still being loaded is held until it is, for at most this long when it does
// not loop (a looping voice is held until it is stopped or replaced), and at most this many.
inline constexpr double HELD_START_SECONDS = 0.1;
inline constexpr int MAX_HELD_STARTS = 8;

// Which mixer frame the backend's clock reading `seconds` (backendClockSeconds) stands for: the
// mixing side publishes it as it mixes, the program's thread reads it at the start of each tick.
// A sequence lock: odd while the two are being written.
struct AudioClock {
  std::atomic<uint32_t> sequence{0};  // 0: nothing published yet
  std::atomic<uint64_t> frame{0};
  std::atomic<double> seconds{0};
};

struct HeldStart {
  int slot;
  int sound;
  audio::VoiceSettings settings;
  bool loop;
  double since;  // backendClockSeconds when it was asked for
};

struct AudioState {
  audio::Mixer mixer;
  std::array<std::string, MAX_SOUNDS> names;  // fixed once the backend starts
  std::array<audio::Sound, MAX_SOUNDS> sounds;
  std::array<std::atomic<bool>, MAX_SOUNDS> ready{};   // set by the loader, once the sound is
  std::array<std::atomic<bool>, MAX_SOUNDS> wanted{};  // a start waits for it: load it next
  int count = 0;
  bool opened = false;  // the screen opened: no more names
  // Set by the backend when no sound will ever be heard (no driver, no device, a device that
  // hung): from then on the door sends nothing.
  std::atomic<bool> silent{false};
  AudioClock clock;
  // The program's thread's own. A command takes effect latencyFrames after the tick's own frame
  // on the audio clock (the backend's fixed latency: on a device, one buffer and a margin for the
  // program to send it), so that sounds keep the ticks' rhythm to the sample.
  uint32_t latencyFrames = 0;
  bool tickKnown = false;
  uint64_t tickFrame = 0;
  // How fast the device takes frames, measured between two readings of the clock a while apart:
  // a device that runs a little fast or slow against the program's clock would otherwise drift
  // against the ticks between two of its buffers.
  double framesPerSecond = audio::MIX_RATE;
  uint64_t paceFrame = 0;
  double paceSeconds = -1;
  std::array<HeldStart, MAX_HELD_STARTS> held{};
  int heldCount = 0;
  int volume = audio::MASTER_VOLUME_DEFAULT;
  bool muted = false;
  uint64_t startedVoices = 0;
};

AudioState& audioState();

// Called by openScreen once the display is open: hands the named sounds to the backend.
void startAudio();

// On the mixing side: the frame that is being mixed at the backend's clock reading `seconds`.
void publishAudioClock(uint64_t frame, double seconds);

// For a loader: the sound to load next (one a start waits for, else the first named that is not
// loaded), or -1 when every sound is; and the loading of one, which marks it ready, silent when
// its file is missing, and said in one line when its file cannot be used.
int nextSoundToLoad();
void loadNamedSound(int sound);

enum class SoundFileResult {
  loaded,
  missing,  // no file: the sound is silent, and nothing is said
  refused,  // a file that cannot be used: problem says why
};

// A sound file as both backends read it: whatever the WAV reader takes (platform/audio/wav.h),
// at the mixer's rate. The file's bytes are bounded and read first (SOUND_FILE_LIMIT, no waiting
// on a pipe in its place), and a sound longer than SOUND_SECONDS_LIMIT is refused before it is
// converted.
SoundFileResult loadSoundFile(const std::string& path, audio::Sound& sound, std::string& problem);

// The one line for a sound file that cannot be used: "oklopnik: NAME: PROBLEM".
void reportSoundProblem(const std::string& name, const std::string& problem);

}  // namespace platform
