// The game's sound: a watcher of the match that starts each event's sound in the frame where it
// happens, panned by where it happens, runs each moving tank's engine, and toggles all sound with
// the mute action. It only reads the match; the match knows nothing of it.
#pragma once

#include "match/game.h"

// Names the game's sounds to the platform, watches the mute action at every tick, and gives the
// observer to run the game with (runGame(withSound(next))). Each call of the observer is passed
// on to next, when there is one, after the sound has heard it: a tool that watches the frames too
// sees the sounds of a frame already started. Call it once, before runGame.
const FrameObserver* withSound(const FrameObserver* next);
