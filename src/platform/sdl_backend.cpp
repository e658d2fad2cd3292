// The SDL2 backend. The process's main thread is the service thread: it owns SDL, the window, its
// events and the renderer, because some systems only allow those on the main thread. The program
// runs on a thread of its own and reaches the service through a one-slot mailbox: it posts a
// request (open, title, pointer, end) and waits until the service thread has carried it out.
//
// Once the display is open the service thread runs a cycle about every 10 ms: it gathers SDL's
// events, takes the screen's mutex (waiting while the program holds the screen), uploads the
// changed rows and feeds the key events into the key table, lets the mutex go, and only then
// presents, so the program is never held up by the display.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/sdl_keymap.h"
#include "platform/sdl_picture.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds CYCLE{10};
// While the program holds the screen, the service thread looks at the mailbox this often, so that
// a request made under the screen lock is still carried out.
constexpr std::chrono::microseconds LOCK_RETRY{500};
constexpr char NO_DISPLAY_MESSAGE[] = "oklopnik: no display available\n";
constexpr int NO_DISPLAY_EXIT_CODE = 1;
constexpr size_t TITLE_CAPACITY = 128;

enum class RequestKind { NONE, OPEN, TITLE, POINTER, END };

struct Request {
  RequestKind kind = RequestKind::NONE;
  bool flag = false;  // OPEN: full screen first; POINTER: visible
  int code = 0;       // END: the exit code
  char title[TITLE_CAPACITY] = {};
};

struct Mailbox {
  std::mutex posting;  // one request in flight, so each poster reads its own answer
  std::mutex mutex;
  std::condition_variable arrived;   // wakes the service thread
  std::condition_variable answered;  // wakes the poster
  Request pending;
  bool done = false;
  bool result = false;
};

// Everything here belongs to the service thread alone.
struct Display {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool sdlStarted = false;
  bool uploadAll = false;  // the texture's content is unknown: send every row
  bool focused = true;     // until the window system says otherwise
  bool pointerVisible = true;
  char title[TITLE_CAPACITY] = {};
  bool held[SDL_NUM_SCANCODES] = {};  // physical keys down, as far as focused events tell
  int heldPerCode[KEY_COUNT] = {};    // how many held keys fold onto each set-1 code
  std::vector<SDL_Event> events;      // gathered outside the screen's lock, applied under it
};

Mailbox mailbox;
Display display;

std::once_flag serviceClaimed;
std::thread::id serviceThread;  // written once, inside serviceClaimed

[[noreturn]] void exitNow(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// The libraries under SDL speak on stderr of their own accord while SDL starts and stops (the
// Wayland client library, for one, when the session has no runtime directory); SDL's log function
// does not reach them. For those spans stderr points at /dev/null. The program thread waits for
// the service meanwhile, so nothing of the program's own can be lost.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
    if (sink >= 0) close(sink);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL falls back to drivers that show nothing when no window system answers; for a game that is
// no display at all.
bool showsPictures(const char* driver) {
  if (driver == nullptr) return false;
  const std::string_view name{driver};
  return name != "offscreen" && name != "dummy" && name != "evdev";
}

bool createTexture() {
  display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
  if (display.texture == nullptr) return false;
  // The screen's alpha bytes are not transparency: transparent drawing leaves alpha 0 on pixels
  // that must show like any other.
  SDL_SetTextureBlendMode(display.texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(display.texture, SDL_ScaleModeNearest);
  display.uploadAll = true;
  return true;
}

void closeDisplay() {
  if (display.texture != nullptr) SDL_DestroyTexture(display.texture);
  if (display.renderer != nullptr) SDL_DestroyRenderer(display.renderer);
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display.texture = nullptr;
  display.renderer = nullptr;
  display.window = nullptr;
  if (display.sdlStarted) SDL_Quit();
  display.sdlStarted = false;
}

// Desktop full screen leaves the window's size to the window manager; where none runs (a bare X
// server) the window would keep the size it was made with and show a corner of the picture. So it
// is first made frameless and as large as its display: full screen either way.
bool enterFullScreen() {
  SDL_Rect bounds;
  const int index = SDL_GetWindowDisplayIndex(display.window);
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return false;
  SDL_SetWindowBordered(display.window, SDL_FALSE);
  SDL_SetWindowPosition(display.window, bounds.x, bounds.y);
  SDL_SetWindowSize(display.window, bounds.w, bounds.h);
  return SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void enterWindow() {
  SDL_SetWindowFullscreen(display.window, 0);
  SDL_SetWindowBordered(display.window, SDL_TRUE);
  SDL_SetWindowSize(display.window, SCREEN_WIDTH, SCREEN_HEIGHT);
  const int index = SDL_GetWindowDisplayIndex(display.window);
  const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(index < 0 ? 0 : index);
  SDL_SetWindowPosition(display.window, centred, centred);
}

bool openDisplay(bool fullScreen) {
  if (display.window != nullptr) return true;
  SDL_LogSetOutputFunction(discardLog, nullptr);
  // Ctrl+C and kill keep their usual meaning; SDL would turn them into a quit event, which the
  // program does not read.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  display.sdlStarted = true;
  if (!showsPictures(SDL_GetCurrentVideoDriver()) || SDL_GetNumVideoDisplays() < 1) {
    closeDisplay();
    return false;
  }
  display.window = SDL_CreateWindow(display.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    SCREEN_WIDTH, SCREEN_HEIGHT, SDL_WINDOW_HIDDEN);
  // The renderer first: it may make the window anew (for a visual of its own), from the size and
  // place the window was made with.
  if (display.window != nullptr) display.renderer = SDL_CreateRenderer(display.window, -1, 0);
  if (display.renderer == nullptr || !createTexture()) {
    closeDisplay();
    return false;
  }
  if (!fullScreen || !enterFullScreen()) enterWindow();
  SDL_ShowWindow(display.window);
  // Keys are read as keys; an input method would only sit in their way.
  SDL_StopTextInput();
  SDL_ShowCursor(display.pointerVisible ? SDL_ENABLE : SDL_DISABLE);
  display.events.reserve(64);
  return true;
}

bool openDisplayQuietly(bool fullScreen) {
  const QuietStderr quiet;
  return openDisplay(fullScreen);
}

void toggleFullScreen() {
  const bool isFull = (SDL_GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (isFull || !enterFullScreen()) enterWindow();
}

bool carryOut(const Request& request) {
  switch (request.kind) {
    case RequestKind::OPEN:
      if (!openDisplayQuietly(request.flag)) {
        std::fputs(NO_DISPLAY_MESSAGE, stderr);
        exitNow(NO_DISPLAY_EXIT_CODE);
      }
      return true;
    case RequestKind::TITLE:
      std::memcpy(display.title, request.title, sizeof display.title);
      if (display.window != nullptr) SDL_SetWindowTitle(display.window, display.title);
      return true;
    case RequestKind::POINTER:
      display.pointerVisible = request.flag;
      if (display.sdlStarted) SDL_ShowCursor(request.flag ? SDL_ENABLE : SDL_DISABLE);
      return true;
    case RequestKind::END: {
      const QuietStderr quiet;
      closeDisplay();
      exitNow(request.code);
    }
    case RequestKind::NONE:
      break;
  }
  return false;
}

bool requestWaiting() {
  return mailbox.pending.kind != RequestKind::NONE;
}

// Carries out the request in the mailbox, if there is one; true when there was.
bool serveRequest() {
  Request request;
  {
    std::lock_guard lock(mailbox.mutex);
    if (!requestWaiting()) return false;
    request = mailbox.pending;
  }
  const bool result = carryOut(request);
  {
    std::lock_guard lock(mailbox.mutex);
    mailbox.pending.kind = RequestKind::NONE;
    mailbox.result = result;
    mailbox.done = true;
  }
  mailbox.answered.notify_all();
  return true;
}

void gatherEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN: {
        const SDL_Scancode key = event.key.keysym.scancode;
        if (event.key.repeat == 0 && (event.key.keysym.mod & KMOD_ALT) != 0 &&
            (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)) {
          toggleFullScreen();
        }
        display.events.push_back(event);
        break;
      }
      case SDL_KEYUP:
        display.events.push_back(event);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
            event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          display.events.push_back(event);
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        display.uploadAll = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The renderer lost its textures with the device.
        if (display.texture != nullptr) SDL_DestroyTexture(display.texture);
        createTexture();
        break;
      default:
        // SDL_QUIT among them: closing the window does not end the program.
        break;
    }
  }
}

// Takes the screen's mutex, waiting while the program holds the screen; the program may post a
// request while it holds it, and that request must not wait for this cycle.
void takeScreen(SharedScreen& screen) {
  while (!screen.mutex.try_lock()) {
    if (serveRequest()) continue;
    std::unique_lock lock(mailbox.mutex);
    mailbox.arrived.wait_for(lock, LOCK_RETRY, requestWaiting);
  }
}

void uploadChangedRows(SharedScreen& screen) {
  if (display.texture == nullptr) return;
  if (display.uploadAll) {
    for (bool& changed : screen.rowChanged) changed = true;
    display.uploadAll = false;
  }
  int row = 0;
  while (row < SCREEN_HEIGHT) {
    if (!screen.rowChanged[row]) {
      ++row;
      continue;
    }
    const int first = row;
    while (row < SCREEN_HEIGHT && screen.rowChanged[row]) screen.rowChanged[row++] = false;
    const SDL_Rect rows{0, first, SCREEN_WIDTH, row - first};
    SDL_UpdateTexture(display.texture, &rows, &screen.pixels[first * SCREEN_WIDTH],
                      SCREEN_WIDTH * SCREEN_BYTES_PER_PIXEL);
  }
}

// Several physical keys fold onto one code (both Ctrls, Enter and keypad Enter): the code is down
// while any of them is.
void applyKey(SDL_Scancode key, bool down) {
  const int code = setOneCode(key);
  if (code == 0 || display.held[key] == down) return;
  display.held[key] = down;
  int& count = display.heldPerCode[code];
  count += down ? 1 : -1;
  if (count == (down ? 1 : 0)) keyEvent(code, down);
}

void forgetHeldKeys() {
  for (bool& key : display.held) key = false;
  for (int& count : display.heldPerCode) count = 0;
  releaseAllKeys();
}

// With the screen's mutex held. Focus is kept by our own count of events rather than SDL's key
// state, so that no key can stay down while the window is in the background.
void applyEvents() {
  for (const SDL_Event& event : display.events) {
    if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        display.focused = false;
        forgetHeldKeys();
      } else {
        display.focused = true;
      }
    } else if (display.focused && event.key.repeat == 0) {
      applyKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
    }
  }
  display.events.clear();
}

void present() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(display.renderer, &width, &height) != 0) return;
  const SDL_Rect picture = pictureRect(width, height);
  SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
  SDL_RenderClear(display.renderer);
  if (display.texture != nullptr) {
    SDL_RenderCopy(display.renderer, display.texture, nullptr, &picture);
  }
  SDL_RenderPresent(display.renderer);
}

void runCycle() {
  gatherEvents();
  SharedScreen& screen = sharedScreen();
  takeScreen(screen);
  uploadChangedRows(screen);
  applyEvents();
  screen.mutex.unlock();
  present();
}

[[noreturn]] void serveForever() {
  Clock::time_point nextCycle = Clock::now();
  for (;;) {
    serveRequest();
    std::unique_lock lock(mailbox.mutex);
    if (display.window == nullptr) {
      mailbox.arrived.wait(lock, requestWaiting);
      nextCycle = Clock::now();
      continue;
    }
    if (mailbox.arrived.wait_until(lock, nextCycle, requestWaiting)) continue;
    lock.unlock();
    const Clock::time_point start = Clock::now();
    runCycle();
    nextCycle = start + CYCLE;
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
    std::thread service(serveForever);
    serviceThread = service.get_id();
    service.detach();
  });
}

bool post(const Request& request) {
  ensureService();
  if (std::this_thread::get_id() == serviceThread) return carryOut(request);
  std::lock_guard posting(mailbox.posting);
  std::unique_lock lock(mailbox.mutex);
  mailbox.pending = request;
  mailbox.done = false;
  mailbox.arrived.notify_one();
  mailbox.answered.wait(lock, [] { return mailbox.done; });
  return mailbox.result;
}

[[noreturn]] void runWork(int (*work)()) {
  endProgram(work());
}

}  // namespace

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
