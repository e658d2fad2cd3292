// The service thread's sleep once the window exists, and its wake-ups (service_wait.h).
#include "platform/sdl/service_wait.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <chrono>

#include "platform/sdl/display.h"
#include "platform/sdl/events.h"
#include "platform/sdl/pads.h"

namespace platform::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing is due on a tick: it only makes sure that a wake-up lost to the platform would cost a
// moment, not a hang.
constexpr int SAFETY_TICK_MS = 250;
// A pad's change waits at most this long to be seen: far below a frame, and about as often as most
// pads report over USB.
constexpr int PAD_LOOK_MS = 8;

std::atomic<bool> ready{false};
std::atomic<Uint32> wakeEventType{0};
// An event of ours is queued and not yet taken: no need for another.
std::atomic<bool> wakeQueued{false};
// The service's own wake-up while it waits itself; written once, before `ready`.
int wakeFd = -1;
// Of SDL's event gathering, while the service waits itself; the service thread's alone.
Clock::time_point lastWholeRound;

// With a joystick attached: sleeps until the window system sends something, the program wakes
// the service, or (with a pad open) it is time to look at the pads again; then has SDL gather what
// happened into its queue. Looking at the pads alone costs a fraction of SDL's whole round, which
// also asks the window system for news: that round is made when the window system has sent
// something, and on the safety tick for what SDL keeps pending on its clock (a focus change).
// True when SDL's whole round was made.
bool waitWithJoysticks() {
  const int connection = windowSystemConnection();
  const bool queued = windowSystemEventsQueued();
  // Without a socket or a wake-up of its own to wait on, it must look often for those too.
  const bool look = anyPadOpen() || connection < 0 || wakeFd < 0;
  pollfd waits[2] = {{wakeFd, POLLIN, 0}, {connection, POLLIN, 0}};
  poll(waits, connection >= 0 ? 2 : 1, queued ? 0 : look ? PAD_LOOK_MS : SAFETY_TICK_MS);
  eventfd_t count = 0;
  if (waits[0].revents != 0) eventfd_read(wakeFd, &count);
  const Clock::time_point now = Clock::now();
  const bool windowSystem = queued || connection < 0 || waits[1].revents != 0 ||
                            now - lastWholeRound >= std::chrono::milliseconds(SAFETY_TICK_MS);
  if (!windowSystem) {
    SDL_JoystickUpdate();
    return false;
  }
  SDL_PumpEvents();
  lastWholeRound = now;
  return true;
}

}  // namespace

void startWakeUps() {
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const Uint32 type = SDL_RegisterEvents(1);
  if (type == static_cast<Uint32>(-1)) return;
  wakeEventType.store(type);
  ready.store(true);
}

bool wakeUpsReady() {
  return ready.load();
}

void wakeFromWait() {
  if (wakeQueued.exchange(true)) return;
  SDL_Event event{};
  event.type = wakeEventType.load();
  if (SDL_PushEvent(&event) != 1) {
    wakeQueued.store(false);
    return;
  }
  if (wakeFd >= 0) eventfd_write(wakeFd, 1);
}

bool waitForEvents(std::vector<InputEvent>& arrived) {
  SDL_Event event;
  if (SDL_NumJoysticks() == 0) {
    const bool got = SDL_WaitEventTimeout(&event, SAFETY_TICK_MS) != 0;
    // Cleared before anything is looked at, so that whatever the program does from here on
    // queues a wake-up of its own.
    wakeQueued.store(false);
    if (got) translateEvent(event, arrived);
    while (SDL_PollEvent(&event) != 0) translateEvent(event, arrived);
    return true;
  }
  const bool wholeRound = waitWithJoysticks();
  wakeQueued.store(false);
  // Taken without another round of SDL's: waitWithJoysticks has just made the one needed.
  bool took = false;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    translateEvent(event, arrived);
    took = true;
  }
  // A look at the pads that found nothing new leaves the rest as it was.
  return took || wholeRound;
}

}  // namespace platform::sdl
