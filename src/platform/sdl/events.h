// The SDL backend's events turned into the input layer's: keys by their scancodes, the window's
// focus, pads by their slots. What an event asks of the window itself (Alt+Enter, a repaint) and
// pads that come and go are seen to here as well. Everything here runs on the service thread.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/input/input.h"

namespace platform::sdl {

// Appends to arrived what the event means for the input layer, if anything.
void translateEvent(const SDL_Event& event, std::vector<InputEvent>& arrived);

// A pad came, by SDL's device index: it takes a slot if one is free, and the pad watcher hears
// of it.
void takePad(int deviceIndex);

// Told when a pad takes a slot (added) or leaves it.
void setPadWatcher(void (*watcher)(int slot, bool added));

}  // namespace platform::sdl
