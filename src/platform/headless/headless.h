// Controls of the headless backend, for tests and tools: no window and no thread, keys from a
// script, a virtual clock that only sleepMs advances, and a screen that can be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// One span of the key script: the listed set-1 codes are held while the virtual clock is in
// [startMs, endMs). Outside every span no key is down.
struct KeySpan {
  double startMs;
  double endMs;
  std::vector<int> keys;
};

// Replaces the key script and applies it at the current virtual time.
void setKeyScript(std::vector<KeySpan> spans);
// Holds or releases one key directly (for unit tests), through the same door as the script's
// keys; the script applies again when the clock moves.
void setKey(int scanCode, bool down);

// Types text, as a window system's keyboard would (platform::takeTypedText reads it).
void typeText(const char* text);
// The window system's request to close, as a window's close button makes it.
void requestClose();
// The window loses the focus (false) or gets it back, with what that does to the inputs.
void setFocus(bool focused);
// Forgets a close request and gives the focus back: a test may start over.
void resetWindow();

// The title the program last gave the window it would have, as it was kept.
const std::string& windowTitle();

// The virtual clock in milliseconds; starts at 0.
double clockMs();
void resetClock();

// The screen as the program drew it: 640 x 480 words, row-major.
const uint32_t* screenPixels();

// How often the core woke the service thread that this backend does not have: after the program
// let go of the screen with rows to show, or when the service had asked for the screen.
int serviceWakes();

// The real clock in place of the virtual one, for measuring the pacing: timerSeconds reads a
// steady clock and sleepMs sleeps. The key script then no longer applies.
void useRealClock(bool real);

// --- Sound. The sounds load at once when the screen opens, from the working directory, and the
// virtual clock places every voice: one started in a frame starts at the frame's time, sample for
// sample, on every run.

// A voice the program started: its sound's name, the virtual time in milliseconds and the tick.
struct SoundStart {
  std::string name;
  double ms;
  long tick;
};
// Every start so far, in order.
const std::vector<SoundStart>& soundStarts();

// From now on, what the mixer plays as the virtual clock moves is kept (interleaved stereo frames
// at the mixer's rate); false stops keeping it. Without it the voices are steered but not mixed.
void recordSound(bool on);
const std::vector<int16_t>& recordedSound();

// Forgets the named sounds, their voices, the starts and the recording, and sets the volume and
// the mute back: a test may name sounds and open the screen again.
void resetSound();

// Called by endProgram with the exit code before the process ends; if it returns, the process
// exits with code. A test may leave it by throwing, so the process goes on.
using EndHook = void (*)(int code);
void setEndHook(EndHook hook);

}  // namespace headless
