// How the SDL backend's service thread sleeps once the window exists, and how the program's thread
// wakes it. It sleeps in SDL's event wait, which the program's thread interrupts by pushing one
// event of our own (SDL_PushEvent is safe from any thread).
//
// Once any joystick is attached, SDL's own event wait no longer sleeps: it looks for events every
// millisecond. The service then waits itself, on the window system's socket and on a wake-up of
// its own, and looks at the pads every few milliseconds while one is open.
#pragma once

#include <vector>

#include "platform/input/input.h"

namespace platform::sdl {

// Readies the wake-ups, on the service thread once the window is open. Without an event type of
// SDL's left for ours they stay unready, and the service keeps waiting on its mailbox alone.
void startWakeUps();
// True from then on: the service sleeps in waitForEvents. From any thread.
bool wakeUpsReady();
// Ends the service's waitForEvents, or the next one; from any thread, once the wake-ups are ready.
void wakeFromWait();

// Sleeps until the window system sends something, the service is woken, or it is time to look at
// the pads or at SDL's clock; appends what came in to arrived. False when it only looked at the
// pads and found nothing new, so that nothing else needs looking at.
bool waitForEvents(std::vector<InputEvent>& arrived);

}  // namespace platform::sdl
