// What a backend (platform_sdl or platform_headless, chosen at link time) provides to
// platform_core. The state the two share is in screen_state.h.
#pragma once

#include <string>

#include "platform/input/controls.h"
#include "platform/screen_state.h"

namespace platform {

// Opens the display for the screen. The headless backend always succeeds. The SDL backend either
// succeeds or, when no display can be had, writes its one line on stderr and ends the process with
// a non-zero status; it does not return false.
bool backendOpenDisplay(bool fullScreen);
void backendSetTitle(const char* title);  // at most 127 characters, already cut
void backendSetPointerVisible(bool visible);
// The window system's text input on (a screen takes typed text) or off (keys are only keys).
void backendAcceptText(bool on);
// The program's thread let go of the screen after marking rows changed, or after the service
// thread asked for it (SharedScreen::serviceWanted). Cheap, and never waits for the service.
void backendWakeService();
double backendClockSeconds();
void backendSleepMs(int ms);  // 1..99 ms
[[noreturn]] void backendEndProcess(int code);
int backendRunProgram(int (*work)());

// The controls in force and the names of physical inputs (platform/input/door.h): the SDL backend
// reads the player's controls file once, on the first call; the headless backend gives the
// defaults of the actions in use.
const LoadedControls& backendControls();
std::string backendInputName(int input);

// Sound (platform/audio/audio_state.h). Called once, on the program's thread, after the display
// opened, when the program named sounds: the backend loads them into the door's table and starts
// mixing. The headless backend loads at once; the SDL backend returns at once and loads and opens
// its device on a thread of its own, so that neither the files nor a slow sound server hold up
// the first frame.
void backendStartAudio();
// The door started a voice of this sound, on the program's thread.
void backendVoiceStarted(int sound);

}  // namespace platform
