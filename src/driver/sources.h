// The devices' part of a tick: the keys and pads as the input door reads them by the game's
// actions, turned into the tick's inputs.
#pragma once

#include "match/input.h"

// Both tanks' actions, ESC, SPACE, mute and pause, as the devices hold them now (each read once,
// latch and all); a close request of the window reads as ESC.
TickInput devicesInput();

// What a player at this machine does with either colour's keys: in a network game one person
// plays one tank, and both colours' bindings drive it.
TankInputs eitherTank(const TickInput& input);
