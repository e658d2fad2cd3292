// The one door by which input reaches the program. Both backends hand every event of their devices
// to feedInput, so bindings, folding, focus and the tap latch run the same under a window and
// under a script. A source other than the devices (the computer, the other machine of a network
// game) claims the codes it drives and sets them tick by tick.
//
// A tick is one pass of the program's loop: from one sleepMs to the next (one frame, or one wait of
// the result screen). Two machines that run the same code on the same inputs pass the same ticks,
// which is what makes ticks, not milliseconds, the clock of the sources.
#pragma once

#include "platform/input/bindings.h"
#include "platform/input/input.h"

namespace platform {

// --- For the program, before it opens the screen

// The program's actions, which the backends bind their devices' inputs by. Without them every key
// reads as its own code and no pad input reads as anything.
void useActions(ActionTable actions);
ActionTable actionsInUse();

// --- For the backends

// The bindings the devices' inputs read by; the caller holds the screen's mutex or nothing runs
// yet.
void bindInputs(const Bindings& bindings, const OwnCodes& own);
// One event of the devices; the caller holds the screen's mutex.
void feedInput(const InputEvent& event);
// The input state behind the door, for a backend's own use under the screen's mutex (a tool's
// watcher, the held inputs a script compares with).
InputState& inputBehindDoor();

// --- For other sources, on the program's thread

// From now on the devices' presses of code (a set-1 code) no longer reach the program; the code
// is up until the source sets it. What the devices do with it can still be sampled.
void claimCode(int code);
// Gives the code back to the devices.
void releaseCode(int code);
// The state a claimed code takes when the next tick begins. A code set down for one tick is seen
// by the program in that tick even when nothing reads it before it goes up again, as a key's tap
// is.
void setCodeForNextTick(int code, bool down);
// A claimed code up at once, within the tick, and up until the source sets it again: for a source
// whose settings were meant for a state of the program that has just gone (a match that ended,
// where the next may begin within the same tick).
void liftCode(int code);
// The devices' state of a claimed code since it was last sampled: down while held, and once after
// a press that came and went in between.
bool sampleDevices(int code);

// Called at the end of every tick, after its pause, before the next tick's first key read; its
// setCodeForNextTick calls take effect at once. tick is the number of the tick that begins (the
// program's first tick is 0). At most MAX_TICK_HOOKS, run in the order they were added.
using TickHook = void (*)(void* context, long tick);
inline constexpr int MAX_TICK_HOOKS = 4;
bool addTickHook(TickHook hook, void* context);
void removeTickHook(TickHook hook, void* context);

// The number of the tick under way.
long currentTick();

// The end of a tick: run by sleepMs, whatever its length.
void endTick();

}  // namespace platform
