// The audio door: the program names its sounds, then starts, changes and stops voices that play
// them, and sets the volume and the mute of all sound at once. Everything here runs on the
// program's thread and returns at once; a backend plays the voices (the SDL backend on its audio
// device, the headless backend into a recording of the virtual clock) through the mixer of
// platform/audio/mixer.h. Where there is no sound device the calls do nothing, and the program
// cannot tell.
#pragma once

#include <cstdint>

#include "platform/audio/mixer.h"

namespace platform {

inline constexpr int MAX_SOUNDS = 16;
inline constexpr int NO_SOUND = -1;

// Names a sound file of the working directory, to be loaded once when the screen opens. Call it
// before openScreen: later, and beyond MAX_SOUNDS names, it gives NO_SOUND. The same name twice
// gives the same sound. A file that is missing, or that cannot be used, leaves its sound silent;
// the sound can still be started, and plays nothing.
int loadSound(const char* fileName);
// The name a sound was given; "" for NO_SOUND.
const char* soundName(int sound);

// Starts sound in a voice slot of the mixer (0 .. MAX_VOICES - 1, the slots below
// FIRST_SHARED_VOICE being the caller's own; or VOICE_ANY), looping or once. False when the
// arguments are wrong, and when the voice cannot be sent (no sound device, a full queue). A sound
// still being loaded starts once it is (see HELD_START_SECONDS); one whose file is missing or
// refused starts, and plays nothing.
//
// Every command of a tick takes effect at the same place on the audio clock: the tick's start
// there (see markSoundTick), plus the backend's fixed latency. So the sounds of the ticks are as
// far apart as the ticks, whatever the device's buffer, and the headless backend, whose latency is
// none, places them at the ticks' own times.
bool startVoice(int slot, int sound, audio::VoiceSettings settings, bool loop = false);
bool changeVoice(int slot, audio::VoiceSettings settings);
bool stopVoice(int slot);

// Reads the audio clock for the tick that begins: called at the end of every tick (by endTick),
// and once when the sound starts.
void markSoundTick();

// The master volume, 0 to 100 percent, and the mute of all sound; both kept here, so that they
// hold whatever the device does.
void setSoundVolume(int percent);
int soundVolume();
void setSoundMuted(bool muted);
bool soundMuted();

// How many voices startVoice has started since the program began, for tools and benchmarks.
uint64_t voicesStarted();

}  // namespace platform
