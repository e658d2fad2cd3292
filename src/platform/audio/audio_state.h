// What the audio door shares with a backend: the one mixer, the sounds by their numbers, and the
// rules for the sound files that both backends load.
//
// Threads: the program's thread names the sounds and is the mixer's only producer. The backend
// fills `sounds` once, after the names are final and before anything mixes (so a mixing side that
// takes a command finds its sound complete), and mixes on its own side: the SDL backend from its
// audio callback (or, while it has no device, from the thread that keeps the device), the headless
// backend on the program's thread as its clock moves.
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

struct AudioState {
  audio::Mixer mixer;
  std::array<std::string, MAX_SOUNDS> names;  // fixed once the backend starts
  std::array<audio::Sound, MAX_SOUNDS> sounds;
  int count = 0;
  bool opened = false;  // the screen opened: no more names
  // Set by the backend when no sound will ever be heard (no driver, no device, a device that
  // hung): from then on the door sends nothing.
  std::atomic<bool> silent{false};
  // The program's thread's own.
  int volume = audio::MASTER_VOLUME_DEFAULT;
  bool muted = false;
  uint64_t startedVoices = 0;
};

AudioState& audioState();

// Called by openScreen once the display is open: hands the named sounds to the backend.
void startAudio();

// The bytes of a sound file of the working directory, or why they cannot be had. A missing file
// is not a problem: it leaves the sound silent without a word.
struct SoundFileBytes {
  bool found = false;
  std::string bytes;
  std::string problem;  // "" when the bytes are there
};
SoundFileBytes readSoundFile(const std::string& name);

// The problem that a sound of `frames` frames at `rate` has by its length; "" when it has none.
std::string soundLengthProblem(uint64_t frames, uint32_t rate);

// The one line for a sound file that cannot be used: "oklopnik: NAME: PROBLEM".
void reportSoundProblem(const std::string& name, const std::string& problem);

}  // namespace platform
