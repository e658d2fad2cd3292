// The game's sound: a watcher of the match that starts each event's sound in the step where it
// happens, panned by where it happens, runs each moving tank's engine, and toggles all sound with
// the mute action. It only reads the match; the match knows nothing of it.
#pragma once

#include "match/state.h"

struct SoundWatcher;

// Names the game's sounds to the platform; before the screen opens, which loads them.
SoundWatcher* openMatchSound();
// Forgets the watcher; the platform keeps the sounds it loaded. Null is ignored.
void closeMatchSound(SoundWatcher* watcher);

// The mute action's state in this tick: a press of it turns all sound off, or on again. Holding it
// is one press.
void soundSeesMute(SoundWatcher& watcher, bool down);

// A step of the match and the state it left: its events' sounds, and the engines, which fall
// silent when the step ended the match.
void soundHearsStep(SoundWatcher& watcher, const MatchState& state, const StepResult& step);

// The engines fall silent without a step: the match stands still (paused), or the run ends while
// the watcher is kept for the next one.
void soundStopsEngines(SoundWatcher& watcher);

// A network game stepped a tick again with the other player's real inputs in place of their
// guess: `was` the events it first raised, `now` those it raises now, `ticksAgo` how long ago it
// was. An event that only the correction brought is heard now when it happened at most about
// 100 ms ago, and left out when older; a shot that the correction undid is stopped at once, with
// the mixer's short fade.
void soundHearsCorrection(SoundWatcher& watcher, const MatchEvents& was, const MatchEvents& now,
                          uint32_t ticksAgo);

// How old, in ticks, an event may be and still be heard when a correction brings it.
inline constexpr uint32_t LATEST_REVEALED_TICKS = 100 / FRAME_BUDGET_MS;
