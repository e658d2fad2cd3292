// Where the SDL backend finds the player's controls and how it names keys and pad inputs: SDL's
// own key names (SDL_GetScancodeName) and its game controller button and axis names.
#pragma once

#include <string>

#include "platform/input/controls.h"

namespace platform::sdl {

const InputNames& inputNames();

// The per-user folder that SDL_GetPrefPath("", "oklopnik") gives, with its '/' at the end; on
// Linux $XDG_DATA_HOME/oklopnik/, by default ~/.local/share/oklopnik/. "" when there is none.
std::string userFolder();

inline constexpr char CONTROLS_FILE_NAME[] = "controls.txt";
inline constexpr char PAD_MAPPINGS_FILE_NAME[] = "gamecontrollerdb.txt";

// The controls file of the user folder, read on the first call, when its problems also go to
// stderr; the same bindings on every later call.
const LoadedControls& controlsInForce();

}  // namespace platform::sdl
