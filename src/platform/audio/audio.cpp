/*
 * Keeps the list of named sounds and turns calls to start, change and stop voices into mixer
 * commands stamped with the audio frame they fall due at. Names are registered by loadSound until
 * startAudio closes the list; the files are read later, one by one, through nextSoundToLoad and
 * loadNamedSound. A start whose sound is not ready waits in a held list, which markSoundTick
 * empties as sounds arrive. That tick also reads the clock left by publishAudioClock, so that
 * commands given between two ticks share one due frame. All of it works on the single AudioState.
 */
#include "platform/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/audio_state.h"
#include "platform/audio/wav.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/files.h"

namespace platform {

namespace {

bool isSound(int sound) {
  return sound >= 0 && sound < audioState().count;
}

// Slots from FIRST_SHARED_VOICE up belong to no caller, so a start held for one of them is never
// replaced, changed or stopped by a later command.
bool isCallersSlot(int slot) {
  return slot >= 0 && slot < audio::FIRST_SHARED_VOICE;
}

// The frame this tick's commands take effect at; at once before the clock is known.
uint64_t dueFrame() {
  const AudioState& state = audioState();
  return state.tickKnown ? state.tickFrame + state.latencyFrames : audio::AT_ONCE;
}

// On false the two results may hold a half-written pair and must not be used. Sequence 0 means
// nothing has been published yet; an odd one means a write is under way; a changed one means a
// write came between the loads.
bool readAudioClock(const AudioClock& clock, uint64_t& frame, double& seconds) {
  // The writer holds it for two stores: a few tries and it is through.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const uint32_t before = clock.sequence.load(std::memory_order_acquire);
    if (before == 0) return false;
    if (before % 2 == 1) continue;
    frame = clock.frame.load(std::memory_order_acquire);
    seconds = clock.seconds.load(std::memory_order_acquire);
    if (clock.sequence.load(std::memory_order_acquire) == before) return true;
  }
  return false;
}

// --- Starts that wait for their sound

void forgetHeld(AudioState& state, int index) {
  // The last entry fills the gap, so the order of the list is not kept and indices above the new
  // count are dead.
  state.held[static_cast<size_t>(index)] = state.held[static_cast<size_t>(state.heldCount - 1)];
  --state.heldCount;
}

// A later command for a caller's slot is meant for what that slot plays by then.
void forgetHeldInSlot(AudioState& state, int slot) {
  if (!isCallersSlot(slot)) return;
  // Walked from the end because forgetHeld moves the last entry into place k: that entry has
  // already been looked at, while a forward walk would skip it.
  for (int k = state.heldCount - 1; k >= 0; --k) {
    if (state.held[static_cast<size_t>(k)].slot == slot) forgetHeld(state, k);
  }
}

void hold(AudioState& state, int slot, int sound, audio::VoiceSettings settings, bool loop) {
  forgetHeldInSlot(state, slot);
  // Lets nextSoundToLoad put this sound ahead of those nobody has asked for.
  state.wanted[static_cast<size_t>(sound)].store(true, std::memory_order_relaxed);
  if (state.heldCount == MAX_HELD_STARTS) forgetHeld(state, 0);
  state.held[static_cast<size_t>(state.heldCount++)] =
      HeldStart{slot, sound, settings, loop, backendClockSeconds()};
}

// The held starts whose sounds are ready now go out with this tick's; the one-shots that waited
// too long are let go.
void sendHeldStarts(AudioState& state) {
  const double now = backendClockSeconds();
  for (int k = state.heldCount - 1; k >= 0; --k) {
    // A copy, since forgetHeld overwrites entry k before playSound gets its values.
    const HeldStart start = state.held[static_cast<size_t>(k)];
    // The acquire pairs with the release in loadNamedSound: once ready reads true, the samples
    // written before it can be read too. A loop that is not ready stays held however long it
    // takes.
    if (state.ready[static_cast<size_t>(start.sound)].load(std::memory_order_acquire)) {
      forgetHeld(state, k);
      audio::playSound(state.mixer, start.slot, state.sounds[static_cast<size_t>(start.sound)],
                       start.settings, start.loop, dueFrame());
    } else if (!start.loop && now - start.since > HELD_START_SECONDS) {
      forgetHeld(state, k);
    }
  }
}

// Gives the words that follow the file's name in the report, such as "is not a sound file that can
// be read (no format)". The cases that return at once are files understood well enough to need no
// such frame.
std::string wavProblem(audio::WavError error) {
  using audio::WavError;
  const char* why = "";
  switch (error) {
    case WavError::noData:
      return "holds no sound";
    case WavError::tooLong:
      return "is longer than " + std::to_string(SOUND_SECONDS_LIMIT) + " s";
    case WavError::notRiff:
    case WavError::notWave:
      why = "not a WAV file";
      break;
    case WavError::truncated:
      why = "cut short in its header";
      break;
    case WavError::noFormat:
      why = "no format";
      break;
    case WavError::badCoding:
      why = "a coding other than PCM, floating point, A-law, mu-law and ADPCM";
      break;
    case WavError::badFormat:
      why = "a broken format";
      break;
    case WavError::badChannels:
      why = "no channels, or more than 8";
      break;
    case WavError::badBits:
      why = "a sample size its coding does not have";
      break;
    case WavError::badRate:
      why = "a rate outside 1000 to 384000 Hz";
      break;
    case WavError::badBlockAlign:
      why = "a block size that does not fit its samples";
      break;
    case WavError::none:
      break;
  }
  return std::string("is not a sound file that can be read (") + why + ")";
}

}  // namespace

AudioState& audioState() {
  // Never destroyed: the audio callback may still be mixing while the process ends.
  static AudioState* const theState = new AudioState;
  return *theState;
}

// Even with no sounds registered the list is closed from here on, though the backend is then left
// unstarted.
void startAudio() {
  AudioState& state = audioState();
  if (state.opened) return;
  state.opened = true;
  if (state.count == 0) return;
  backendStartAudio();
  markSoundTick();
}

// Only notes the name and hands out its index; nothing is read from disk here. The same name gets
// the same index again, so one file takes one place of MAX_SOUNDS.
int loadSound(const char* fileName) {
  AudioState& state = audioState();
  if (fileName == nullptr || fileName[0] == '\0' || state.opened) return NO_SOUND;
  for (int sound = 0; sound < state.count; ++sound) {
    if (state.names[static_cast<size_t>(sound)] == fileName) return sound;
  }
  if (state.count == MAX_SOUNDS) return NO_SOUND;
  state.names[static_cast<size_t>(state.count)] = fileName;
  return state.count++;
}

const char* soundName(int sound) {
  return isSound(sound) ? audioState().names[static_cast<size_t>(sound)].c_str() : "";
}

// True also covers a start that is merely held and a sound that turned out empty; false means a
// bad sound or slot, silent audio, or the mixer's own refusal.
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
  if (!state.ready[static_cast<size_t>(sound)].load(std::memory_order_acquire)) {
    hold(state, slot, sound, settings, loop);
    return true;
  }
  // Otherwise an older start still waiting for this slot would cut in on this one when its sound
  // arrived.
  forgetHeldInSlot(state, slot);
  const audio::Sound& loaded = state.sounds[static_cast<size_t>(sound)];
  if (loaded.frames() == 0) return true;  // a missing or refused file: nothing to play
  return audio::playSound(state.mixer, slot, loaded, settings, loop, dueFrame());
}

bool changeVoice(int slot, audio::VoiceSettings settings) {
  AudioState& state = audioState();
  if (state.silent.load(std::memory_order_acquire)) return false;
  // The slot may have a start waiting while an earlier sound still plays in it, so both the held
  // settings and the mixer are told.
  for (int k = 0; k < state.heldCount; ++k) {
    if (state.held[static_cast<size_t>(k)].slot == slot && isCallersSlot(slot)) {
      state.held[static_cast<size_t>(k)].settings = settings;
    }
  }
  return audio::changeVoice(state.mixer, slot, settings, dueFrame());
}

bool stopVoice(int slot) {
  AudioState& state = audioState();
  if (state.silent.load(std::memory_order_acquire)) return false;
  // A start left waiting would sound after the stop.
  forgetHeldInSlot(state, slot);
  return audio::stopVoice(state.mixer, slot, dueFrame());
}

namespace {

// The device's own pace, over windows of PACE_WINDOW_SECONDS; a reading that does not fit (a device
// changed, a clock gone back) starts the window again at the nominal rate.
constexpr double PACE_WINDOW_SECONDS = 2.0;

void measurePace(AudioState& state, uint64_t frame, double seconds) {
  const double span = seconds - state.paceSeconds;
  // A negative paceSeconds means no window is open. The test on frame also keeps the unsigned
  // subtraction below from wrapping round.
  if (state.paceSeconds < 0 || span < 0 || frame < state.paceFrame) {
    state.paceFrame = frame;
    state.paceSeconds = seconds;
    state.framesPerSecond = audio::MIX_RATE;
    return;
  }
  if (span < PACE_WINDOW_SECONDS) return;
  // For example, 88500 frames over 2.0 s give 44250 frames per second, kept only if within a tenth
  // of MIX_RATE.
  const double pace = double(frame - state.paceFrame) / span;
  const bool fits = pace > 0.9 * audio::MIX_RATE && pace < 1.1 * audio::MIX_RATE;
  state.framesPerSecond = fits ? pace : audio::MIX_RATE;
  state.paceFrame = frame;
  state.paceSeconds = seconds;
}

}  // namespace

void markSoundTick() {
  AudioState& state = audioState();
  uint64_t frame = 0;
  double seconds = 0;
  if (readAudioClock(state.clock, frame, seconds)) {
    measurePace(state, frame, seconds);
    // The clock is as old as the last publishing, so the frames played since are added: at 48000
    // frames per second, a reading 0.010 s old puts now 480 frames further on. The floor of 0
    // keeps a negative count out of the unsigned sum.
    const double ahead = std::max(0.0, backendClockSeconds() - seconds) * state.framesPerSecond;
    const uint64_t now = frame + static_cast<uint64_t>(std::llround(ahead));
    // Never before the last tick's: the clock read between two buffers may step back a little.
    state.tickFrame = state.tickKnown ? std::max(state.tickFrame, now) : now;
    state.tickKnown = true;
  }
  // Comes after the tick is set, so that held starts take this tick's due frame and not the last
  // one's.
  if (state.heldCount > 0) sendHeldStarts(state);
}

// Meant for one writer at a time, as the sequence is raised by a plain load and store. It goes
// from 0 to 1 while the pair is written and to 2 when it is whole.
void publishAudioClock(uint64_t frame, double seconds) {
  AudioClock& clock = audioState().clock;
  const uint32_t sequence = clock.sequence.load(std::memory_order_relaxed);
  clock.sequence.store(sequence + 1, std::memory_order_relaxed);
  // Release order keeps the odd sequence ahead of this store: a reader that gets the new frame
  // then finds the sequence changed and tries again.
  clock.frame.store(frame, std::memory_order_release);
  clock.seconds.store(seconds, std::memory_order_release);
  clock.sequence.store(sequence + 2, std::memory_order_release);
}

void setSoundVolume(int percent) {
  AudioState& state = audioState();
  // Kept even while audio is silent, so soundVolume answers with the last setting, clamped: 130
  // becomes 100.
  state.volume = std::clamp(percent, 0, 100);
  if (!state.silent.load(std::memory_order_acquire)) {
    audio::setMasterVolume(state.mixer, state.volume, dueFrame());
  }
}

int soundVolume() {
  return audioState().volume;
}

void setSoundMuted(bool muted) {
  AudioState& state = audioState();
  state.muted = muted;
  if (!state.silent.load(std::memory_order_acquire)) {
    audio::setMuted(state.mixer, muted, dueFrame());
  }
}

bool soundMuted() {
  return audioState().muted;
}

uint64_t voicesStarted() {
  return audioState().startedVoices;
}

// Returns the first unready sound that a held start wants, else the lowest unready one, else -1.
// With 0 ready, 1 and 2 unready and 2 wanted, it gives 2.
int nextSoundToLoad() {
  const AudioState& state = audioState();
  int first = -1;
  for (int sound = 0; sound < state.count; ++sound) {
    if (state.ready[static_cast<size_t>(sound)].load(std::memory_order_relaxed)) continue;
    if (state.wanted[static_cast<size_t>(sound)].load(std::memory_order_relaxed)) return sound;
    if (first < 0) first = sound;
  }
  return first;
}

// The index is not checked, and the sound must not be ready yet, since its samples are written
// without a lock. A missing file goes unreported; only a refused one is told.
void loadNamedSound(int sound) {
  AudioState& state = audioState();
  const std::string& name = state.names[static_cast<size_t>(sound)];
  std::string problem;
  if (loadSoundFile(name, state.sounds[static_cast<size_t>(sound)], problem) ==
      SoundFileResult::refused) {
    reportSoundProblem(name, problem);
  }
  // Set whatever the outcome, or nextSoundToLoad would offer a failed file for ever. It must stay
  // last, after the samples are in place.
  state.ready[static_cast<size_t>(sound)].store(true, std::memory_order_release);
}

SoundFileResult loadSoundFile(const std::string& path, audio::Sound& sound, std::string& problem) {
  // Emptied first, so every failure leaves a sound of no frames, which startVoice takes as nothing
  // to play.
  sound = audio::Sound{};
  problem.clear();
  const FileText file = readTextFile(path, SOUND_FILE_LIMIT);
  if (!file.found) return SoundFileResult::missing;
  if (!file.problem.empty()) {
    problem = file.problem;
    return SoundFileResult::refused;
  }
  audio::DecodedWav decoded =
      audio::decodeWav(reinterpret_cast<const uint8_t*>(file.text.data()), file.text.size(),
                       audio::MIX_RATE, SOUND_SECONDS_LIMIT);
  if (decoded.error != audio::WavError::none) {
    problem = wavProblem(decoded.error);
    return SoundFileResult::refused;
  }
  sound = std::move(decoded.sound);
  return SoundFileResult::loaded;
}

void reportSoundProblem(const std::string& name, const std::string& problem) {
  const std::string line = "oklopnik: " + name + ": " + problem + "\n";
  consoleWrite(line.c_str());
}

}  // namespace platform
