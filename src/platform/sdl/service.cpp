// The SDL backend's service thread. The process's main thread serves: it owns SDL, the window and
// its events, because some systems only allow those on the main thread. The program runs on a
// thread of its own and reaches the service through a one-slot mailbox: it posts a request (open,
// title, pointer, end) and waits until the service thread has carried it out.
//
// The service thread sleeps until there is something to do. Before the window exists it waits on
// the mailbox; afterwards in SDL's event wait (service_wait.h). It is woken by the window system's
// events, by a request, and by the program letting go of the screen after it marked rows changed.
// Each time it applies the input events that came in to the key table and takes the changed rows,
// both under the screen's mutex, and then presents outside it. It never waits for the mutex: when
// the program holds the screen, it says so (SharedScreen::serviceWanted) and goes back to sleep,
// and the program's unlock wakes it again.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/input/door.h"
#include "platform/sdl/controls_setup.h"
#include "platform/sdl/display.h"
#include "platform/sdl/events.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/service.h"
#include "platform/sdl/service_wait.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char NO_DISPLAY_MESSAGE[] = "oklopnik: no display available\n";
constexpr int NO_DISPLAY_EXIT_CODE = 1;
constexpr size_t TITLE_CAPACITY = 128;

enum class RequestKind { NONE, OPEN, TITLE, POINTER, TEXT, END };

struct Request {
  RequestKind kind = RequestKind::NONE;
  bool flag = false;  // OPEN: full screen first; POINTER: visible; TEXT: typed text taken
  int code = 0;       // END: the exit code
  char title[TITLE_CAPACITY] = {};
};

struct Mailbox {
  std::mutex posting;  // one request in flight, so each poster reads its own answer
  std::mutex mutex;
  std::condition_variable arrived;   // wakes the service thread before the window exists
  std::condition_variable answered;  // wakes the poster
  Request pending;
  bool done = false;
  bool result = false;
};

// Made once and never destroyed: the process may end while the program's thread still waits on
// the mailbox, and destroying a condition variable that has a waiter blocks.
Mailbox& mailbox() {
  static Mailbox* const theMailbox = new Mailbox;
  return *theMailbox;
}

// The service thread's own, apart from what display.cpp and service_wait.cpp keep.
struct Service {
  std::vector<InputEvent> arrived;  // applied at the next look at the screen
};

Service& service() {
  static Service* const theService = new Service;
  return *theService;
}

std::once_flag serviceClaimed;
std::thread::id serviceThread;  // written once, inside serviceClaimed

[[noreturn]] void exitNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void wake() {
  if (sdl::wakeUpsReady()) {
    sdl::wakeFromWait();
    return;
  }
  std::lock_guard lock(mailbox().mutex);
  mailbox().arrived.notify_one();
}

bool startDisplay(bool fullScreen) {
  if (sdl::displayOpen()) return true;
  if (!sdl::openDisplay(fullScreen)) return false;
  // Nothing is held yet, so the table may change without the screen's mutex.
  bindInputs(sdl::controlsInForce().bindings, setOneCodes());
  service().arrived.reserve(64);
  sdl::startWakeUps();
  sdl::startPads(sdl::userFolder());
  // SDL announces the pads it knows at its start; those that only the mappings file made known
  // are taken here, and an announcement of a pad taken already changes nothing.
  for (int index = 0; index < SDL_NumJoysticks(); ++index) sdl::takePad(index);
  return true;
}

bool carryOut(const Request& request) {
  switch (request.kind) {
    case RequestKind::OPEN:
      if (!startDisplay(request.flag)) {
        consoleWrite(NO_DISPLAY_MESSAGE);
        exitNow(NO_DISPLAY_EXIT_CODE);
      }
      return true;
    case RequestKind::TITLE:
      sdl::setTitle(request.title);
      return true;
    case RequestKind::POINTER:
      sdl::setPointerVisible(request.flag);
      return true;
    case RequestKind::TEXT:
      if (request.flag) {
        SDL_StartTextInput();
      } else {
        SDL_StopTextInput();
      }
      return true;
    case RequestKind::END:
      sdl::closeDisplay();
      exitNow(request.code);
    case RequestKind::NONE:
      break;
  }
  return false;
}

bool requestWaiting() {
  return mailbox().pending.kind != RequestKind::NONE;
}

// Carries out the request in the mailbox, if there is one.
void serveRequest() {
  Mailbox& box = mailbox();
  Request request;
  {
    std::lock_guard lock(box.mutex);
    if (!requestWaiting()) return;
    request = box.pending;
  }
  const bool result = carryOut(request);
  {
    std::lock_guard lock(box.mutex);
    box.pending.kind = RequestKind::NONE;
    box.result = result;
    box.done = true;
  }
  box.answered.notify_all();
}

// Applies the input that came in and takes the changed rows, if the program does not hold the
// screen; otherwise leaves both for the wake-up that the program's unlock brings.
void lookAtScreen() {
  SharedScreen& screen = sharedScreen();
  if (!screen.mutex.try_lock()) {
    screen.serviceWanted.store(true);
    // The program may have let go between the two lines above, before it could see the wish.
    if (!screen.mutex.try_lock()) return;
  }
  screen.serviceWanted.store(false);
  Service& our = service();
  for (const InputEvent& event : our.arrived) feedInput(event);
  our.arrived.clear();
  sdl::takeChangedRows(screen);
  screen.mutex.unlock();
}

[[noreturn]] void serveForever() {
  for (;;) {
    if (!sdl::wakeUpsReady()) {
      {
        std::unique_lock lock(mailbox().mutex);
        mailbox().arrived.wait(lock, requestWaiting);
      }
      serveRequest();
      continue;
    }
    if (!sdl::waitForEvents(service().arrived)) continue;
    serveRequest();
    lookAtScreen();
    sdl::present();
  }
}

// The backend's functions may be used without runProgram (a tool that only opens a screen); then
// a thread of our own serves the display.
void claimServiceForThisThread(bool& claimed) {
  std::call_once(serviceClaimed, [&claimed] {
    serviceThread = std::this_thread::get_id();
    claimed = true;
  });
}

void ensureService() {
  std::call_once(serviceClaimed, [] {
    std::thread thread(serveForever);
    serviceThread = thread.get_id();
    thread.detach();
  });
}

bool post(const Request& request) {
  ensureService();
  if (std::this_thread::get_id() == serviceThread) return carryOut(request);
  Mailbox& box = mailbox();
  std::lock_guard posting(box.posting);
  {
    std::lock_guard lock(box.mutex);
    box.pending = request;
    box.done = false;
  }
  wake();
  std::unique_lock lock(box.mutex);
  box.answered.wait(lock, [&box] { return box.done; });
  return box.result;
}

[[noreturn]] void runWork(int (*work)()) {
  endProgram(work());
}

}  // namespace

namespace sdl {

void setInputWatcher(void (*watcher)(int input, bool down)) {
  inputBehindDoor().watcher = watcher;
}

}  // namespace sdl

bool backendOpenDisplay(bool fullScreen) {
  Request request;
  request.kind = RequestKind::OPEN;
  request.flag = fullScreen;
  return post(request);
}

void backendSetTitle(const char* title) {
  Request request;
  request.kind = RequestKind::TITLE;
  std::snprintf(request.title, sizeof request.title, "%s", title != nullptr ? title : "");
  post(request);
}

void backendSetPointerVisible(bool visible) {
  Request request;
  request.kind = RequestKind::POINTER;
  request.flag = visible;
  post(request);
}

void backendWakeService() {
  if (sdl::wakeUpsReady()) sdl::wakeFromWait();
}

void backendAcceptText(bool on) {
  Request request;
  request.kind = RequestKind::TEXT;
  request.flag = on;
  post(request);
}

double backendClockSeconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void backendSleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void backendEndProcess(int code) {
  bool claimed = false;
  // Claiming here means nobody ever started the service: there is nothing to close.
  claimServiceForThisThread(claimed);
  if (claimed) exitNow(code);
  Request request;
  request.kind = RequestKind::END;
  request.code = code;
  post(request);
  exitNow(code);
}

int backendRunProgram(int (*work)()) {
  bool claimed = false;
  claimServiceForThisThread(claimed);
  if (!claimed) {
    // Someone opened the display before runProgram: that thread serves it already.
    runWork(work);
  }
  std::thread program(runWork, work);
  program.detach();
  serveForever();
}

}  // namespace platform
