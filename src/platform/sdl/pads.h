// The SDL backend's gamepads: SDL's game controllers, each given the first free slot (pad1 to
// pad4) when it comes and losing it when it goes. Everything here runs on the service thread.
#pragma once

#include <SDL.h>

#include <string>

namespace platform::sdl {

// Starts SDL's game controllers, with the mappings of the gamecontrollerdb.txt in folder when one
// is there, for pads that SDL does not know of itself. Quiet when it cannot; there are no pads
// then.
void startPads(const std::string& folder);

// A pad came, by SDL's device index: the slot it now has, or -1 when it is not taken (open
// already, no slot free, or it cannot be opened).
int padAdded(int deviceIndex);
// A pad went: the slot it had, now free, or -1 when it had none.
int padRemoved(SDL_JoystickID instance);
// The slot of an open pad, -1 for none.
int padSlot(SDL_JoystickID instance);
bool anyPadOpen();
// The pad's name as SDL knows it; "" for an empty slot.
std::string padName(int slot);

}  // namespace platform::sdl
