// What a program on the SDL backend may ask of its service thread besides the platform's own
// calls: to be told of inputs as they come, for a tool that names them. Set before runProgram or
// openScreen; the watchers run on the service thread.
#pragma once

namespace platform::sdl {

// Every press and release of a physical input (a key, or a pad's button or axis side) that the
// focus lets through, whatever it is bound to; called with the screen's mutex held.
void setInputWatcher(void (*watcher)(int input, bool down));
// A pad took a slot (added) or left it: setPadWatcher, in events.h.

}  // namespace platform::sdl
