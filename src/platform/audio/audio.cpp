/*
 * Turns the program's sound calls into commands for the mixer's queue, using one state record that
 * the backend shares. Names are collected until startAudio closes the list, and a sound's number
 * is its index in both names and sounds. The voice calls and the two settings check the silent
 * flag before they send anything. Volume, mute and the count of started voices are stored here, so
 * reading them back never depends on the mixer. The last functions give the backends common rules
 * for reading, measuring and reporting sound files.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio/audio_state.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/files.h"

namespace platform {

namespace {

// NO_SOUND is negative and fails here, so the result of a refused loadSound can be passed on
// without a check.
bool isSound(int sound) {
  return sound >= 0 && sound < audioState().count;
}

}  // namespace

AudioState& audioState() {
  // Never destroyed: the audio callback may still be mixing while the process ends.
  static AudioState* const theState = new AudioState;
  return *theState;
}

void startAudio() {
  AudioState& state = audioState();
  if (state.opened) return;
  // Set before the backend is called, so the names are final by the time it reads them; a second
  // startAudio returns above.
  state.opened = true;
  if (state.count > 0) backendStartAudio();
}

int loadSound(const char* fileName) {
  AudioState& state = audioState();
  if (fileName == nullptr || fileName[0] == '\0' || state.opened) return NO_SOUND;
  for (int sound = 0; sound < state.count; ++sound) {
    // Names match by their text alone: "a.wav" and "./a.wav" become two sounds.
    if (state.names[static_cast<size_t>(sound)] == fileName) return sound;
  }
  if (state.count == MAX_SOUNDS) return NO_SOUND;
  state.names[static_cast<size_t>(state.count)] = fileName;
  return state.count++;
}

const char* soundName(int sound) {
  // The pointer stays good, since the state is never destroyed and a name is written only once.
  return isSound(sound) ? audioState().names[static_cast<size_t>(sound)].c_str() : "";
}

bool startVoice(int slot, int sound, audio::VoiceSettings settings, bool loop) {
  AudioState& state = audioState();
  if (!isSound(sound) || (slot != audio::VOICE_ANY && (slot < 0 || slot >= audio::MAX_VOICES))) {
    return false;
  }
  // Counted and told whether or not it is heard: what the program started does not depend on the
  // machine it runs on.
  ++state.startedVoices;
  backendVoiceStarted(sound);
  if (state.silent.load(std::memory_order_acquire)) return false;
  // The AsLoaded form does not read the sound, which the backend may still be filling.
  return audio::playSoundAsLoaded(state.mixer, slot, state.sounds[static_cast<size_t>(sound)],
                                  settings, loop);
}

bool changeVoice(int slot, audio::VoiceSettings settings) {
  AudioState& state = audioState();
  if (state.silent.load(std::memory_order_acquire)) return false;
  return audio::changeVoice(state.mixer, slot, settings);
}

bool stopVoice(int slot) {
  AudioState& state = audioState();
  if (state.silent.load(std::memory_order_acquire)) return false;
  return audio::stopVoice(state.mixer, slot);
}

void setSoundVolume(int percent) {
  AudioState& state = audioState();
  // Stored before the silent check, so soundVolume gives the clamped value even when nothing is
  // sent: 130 reads back as 100.
  state.volume = std::clamp(percent, 0, 100);
  if (!state.silent.load(std::memory_order_acquire)) {
    audio::setMasterVolume(state.mixer, state.volume);
  }
}

int soundVolume() {
  return audioState().volume;
}

void setSoundMuted(bool muted) {
  AudioState& state = audioState();
  state.muted = muted;
  if (!state.silent.load(std::memory_order_acquire)) audio::setMuted(state.mixer, muted);
}

bool soundMuted() {
  return audioState().muted;
}

uint64_t voicesStarted() {
  return audioState().startedVoices;
}

SoundFileBytes readSoundFile(const std::string& name) {
  SoundFileBytes file;
  FileText read = readTextFile(name, SOUND_FILE_LIMIT);
  file.found = read.found;
  file.problem = std::move(read.problem);
  file.bytes = std::move(read.text);
  return file;
}

std::string soundLengthProblem(uint64_t frames, uint32_t rate) {
  if (frames == 0) return "holds no sound";
  // The product is taken in 64 bits. Exactly the limit passes: at a rate of 48000, 480000 frames
  // are accepted and 480001 are not.
  if (rate == 0 || frames > uint64_t{SOUND_SECONDS_LIMIT} * rate) {
    return "is longer than " + std::to_string(SOUND_SECONDS_LIMIT) + " s";
  }
  return "";
}

void reportSoundProblem(const std::string& name, const std::string& problem) {
  const std::string line = "oklopnik: " + name + ": " + problem + "\n";
  consoleWrite(line.c_str());
}

}  // namespace platform
