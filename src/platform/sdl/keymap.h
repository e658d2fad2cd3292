// The SDL backend's keyboard table: SDL scancodes (key positions) to the PC set-1 codes that the
// program reads. Private to platform_sdl.
#pragma once

#include <SDL.h>

#include "platform/input/bindings.h"

namespace platform {

// The set-1 base code of the key at this position, 0 for a key the program has no code for.
// Extended keys (arrows, the navigation block, right Ctrl and Alt, keypad Enter and /) give the
// base code they share with their non-extended twin, as a PC keyboard without the E0 prefix would.
int setOneCode(SDL_Scancode scancode);

// The same for every physical key, as the input layer takes it.
OwnCodes setOneCodes();

}  // namespace platform
