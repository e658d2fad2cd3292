// The window shows the screen through SDL's window surface, which on X11 is a shared-memory image
// put on the window: the picture is scaled here, on the CPU, and only the rows that changed are
// sent. On a machine without a GPU driver, OpenGL is a software rasteriser with a thread per core
// that clears and copies the whole output at every present: a renderer on it took one and a half
// cores at 1920 x 1080 where this takes a few percent of one (bench/bench_display.cpp).
#include "platform/sdl/display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/sdl/picture.h"
#include "platform/sdl/quiet_stderr.h"

#include <X11/Xlib.h>

namespace platform::sdl {
namespace {

constexpr size_t TITLE_CAPACITY = 128;
constexpr int LOST_DISPLAY_EXIT_CODE = 1;

struct Display {
  SDL_Window* window = nullptr;
  ::Display* x11 = nullptr;  // the window system's connection, when it is X11
  int connection = -1;       // its socket, -1 when there is none we know of
  bool sdlStarted = false;
  bool pointerVisible = true;
  char title[TITLE_CAPACITY] = {};

  uint32_t picture[SCREEN_WIDTH * SCREEN_HEIGHT] = {};  // the screen as last taken
  bool rowTaken[SCREEN_HEIGHT] = {};                    // since the last present
  bool anyTaken = false;
  bool repaint = true;

  SDL_Surface* surface = nullptr;  // the window surface the scaler was planned for
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  SDL_Rect placed{};
  PictureScaler scaler;
  std::vector<uint32_t> converted;  // for a window surface that is not 32-bit RGB
  std::vector<SDL_Rect> runs;
  std::atomic<uint64_t> presents{0};
};

Display display;

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// The X server went away. Xlib's own handler would call exit(), which runs every static
// destructor while the program's thread is still running and may be waiting on one of them; so
// the process ends here and now, with one line. Only async-signal-safe calls: this may run on
// whichever thread met the broken connection, and on two at once (the service thread and a
// thread of SDL's own may both be talking to the server): the first says it and ends the process,
// any other waits for that end. The line goes to the stderr kept aside if the loss comes while
// stderr is quietened.
int savedStderr = -1;
std::atomic<bool> displayLost{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is safe where signals are");

int endOnLostDisplay(::Display* lost) {
  if (displayLost.exchange(true)) {
    for (;;) pause();
  }
  char line[256];
  const char* name = lost != nullptr ? DisplayString(lost) : nullptr;
  const int length = std::snprintf(line, sizeof line, "oklopnik: lost the display %s\n",
                                   name != nullptr ? name : "");
  const int out = savedStderr >= 0 ? savedStderr : STDERR_FILENO;
  if (length > 0) {
    [[maybe_unused]] const ssize_t written =
        write(out, line, std::min(static_cast<size_t>(length), sizeof line - 1));
  }
  _exit(LOST_DISPLAY_EXIT_CODE);
}

// Xlib's handler is one for the whole process, so this also covers the connection that SDL opens
// itself (through the same library). A write to a server that is gone raises SIGPIPE, which would
// end the process without a word before Xlib could see the loss: ignored, the write fails and the
// handler says it. The libraries of the sound, which open sockets of their own to servers that may
// go away too, likewise see an error instead of ending the game.
void watchForLostDisplay() {
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(endOnLostDisplay);
}

// SDL falls back to drivers that show nothing when no window system answers; for a game that is
// no display at all.
bool showsPictures(const char* driver) {
  if (driver == nullptr) return false;
  const std::string_view name{driver};
  return name != "offscreen" && name != "dummy" && name != "evdev";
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

bool startVideo(bool fullScreen) {
  SDL_LogSetOutputFunction(discardLog, nullptr);
  // Ctrl+C and kill keep their usual meaning; SDL would turn them into a quit event, which the
  // program does not read.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  display.sdlStarted = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!showsPictures(driver) || SDL_GetNumVideoDisplays() < 1) return false;
  // On X11 the window surface is the window system's own shared image; SDL would otherwise put a
  // texture of an OpenGL renderer behind it (and an environment variable could ask for that).
  // Drivers without an image of their own keep SDL's way of showing the surface.
  if (std::string_view{driver} == "x11") {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  }
  display.window = SDL_CreateWindow(display.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    SCREEN_WIDTH, SCREEN_HEIGHT, SDL_WINDOW_HIDDEN);
  if (display.window == nullptr) return false;
  if (!fullScreen || !enterFullScreen()) enterWindow();
  SDL_ShowWindow(display.window);
  // Keys are read as keys; an input method would only sit in their way. A screen that takes typed
  // text turns it on for itself.
  SDL_StopTextInput();
  SDL_ShowCursor(display.pointerVisible ? SDL_ENABLE : SDL_DISABLE);
  display.repaint = true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(display.window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display.x11 = info.info.x11.display;
    display.connection = ConnectionNumber(display.x11);
  }
  return true;
}

// Plans the scaling for the window surface as it is now; false when there is none to draw on.
bool readySurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(display.window);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return false;
  if (surface != display.surface || surface->w != display.surfaceWidth ||
      surface->h != display.surfaceHeight) {
    display.surface = surface;
    display.surfaceWidth = surface->w;
    display.surfaceHeight = surface->h;
    display.placed = pictureRect(surface->w, surface->h);
    planScaling(display.scaler, display.placed.w, display.placed.h);
    display.repaint = true;
  }
  return true;
}

bool surfaceTakesOurWords(const SDL_Surface* surface) {
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// Scales the taken rows (all of them on a repaint) onto the surface; the rectangles written end
// up in display.runs.
void drawTakenRows(SDL_Surface* surface) {
  const bool* rows = display.repaint ? nullptr : display.rowTaken;
  const SDL_Rect& placed = display.placed;
  display.runs.clear();
  if (placed.w <= 0 || placed.h <= 0) return;
  if (surfaceTakesOurWords(surface)) {
    uint8_t* origin = static_cast<uint8_t*>(surface->pixels) +
                      ptrdiff_t{placed.y} * surface->pitch + ptrdiff_t{placed.x} * 4;
    scaleRows(display.scaler, display.picture, rows, origin, surface->pitch, placed.x, placed.y,
              display.runs);
    return;
  }
  // Any other surface: scaled into words of our own, then converted by SDL run by run.
  const size_t words = size_t(placed.w) * size_t(placed.h);
  if (display.converted.size() != words) display.converted.assign(words, 0);
  const int pitch = placed.w * 4;
  scaleRows(display.scaler, display.picture, rows,
            reinterpret_cast<uint8_t*>(display.converted.data()), pitch, placed.x, placed.y,
            display.runs);
  for (const SDL_Rect& run : display.runs) {
    const uint32_t* from = display.converted.data() + size_t(run.y - placed.y) * size_t(placed.w);
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t{run.y} * surface->pitch +
                  ptrdiff_t{run.x} * surface->format->BytesPerPixel;
    SDL_ConvertPixels(run.w, run.h, SDL_PIXELFORMAT_ARGB8888, from, pitch, surface->format->format,
                      to, surface->pitch);
  }
}

}  // namespace

bool openDisplay(bool fullScreen) {
  if (display.window != nullptr) return true;
  bool opened = false;
  if (savedStderr < 0) savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  {
    const QuietStderr quiet;
    watchForLostDisplay();
    opened = startVideo(fullScreen);
    if (!opened) closeDisplay();
  }
  return opened;
}

void closeDisplay() {
  const QuietStderr quiet;
  if (display.window != nullptr) SDL_DestroyWindow(display.window);
  display.window = nullptr;
  display.x11 = nullptr;
  display.connection = -1;
  display.surface = nullptr;
  // Only what the display and the pads started: the sound may be opening its device on a thread
  // of its own just now (a sound server that hangs keeps it there), and SDL's audio must not be
  // taken down under it. The process ends right after this.
  if (display.sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  display.sdlStarted = false;
}

bool displayOpen() {
  return display.window != nullptr;
}

int windowSystemConnection() {
  return display.connection;
}

bool windowSystemEventsQueued() {
  return display.x11 != nullptr && XEventsQueued(display.x11, QueuedAlready) > 0;
}

void setTitle(const char* title) {
  std::snprintf(display.title, sizeof display.title, "%s", title != nullptr ? title : "");
  if (display.window != nullptr) SDL_SetWindowTitle(display.window, display.title);
}

void setPointerVisible(bool visible) {
  display.pointerVisible = visible;
  if (display.sdlStarted) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void toggleFullScreen() {
  if (display.window == nullptr) return;
  const bool isFull = (SDL_GetWindowFlags(display.window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (isFull || !enterFullScreen()) enterWindow();
  display.repaint = true;
}

void needRepaint() {
  display.repaint = true;
}

void takeChangedRows(SharedScreen& screen) {
  constexpr size_t ROW_BYTES = SCREEN_WIDTH * sizeof(uint32_t);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    if (!screen.rowChanged[y]) continue;
    screen.rowChanged[y] = false;
    // The game redraws and marks every row each frame, though most come out as they were: only
    // rows that differ are scaled and sent.
    uint32_t* kept = &display.picture[y * SCREEN_WIDTH];
    const uint32_t* drawn = &screen.pixels[y * SCREEN_WIDTH];
    if (std::memcmp(kept, drawn, ROW_BYTES) == 0) continue;
    std::memcpy(kept, drawn, ROW_BYTES);
    display.rowTaken[y] = true;
    display.anyTaken = true;
  }
}

void present() {
  if (display.window == nullptr || (!display.anyTaken && !display.repaint)) return;
  if (!readySurface()) return;  // kept for when the window has a surface again
  SDL_Surface* surface = display.surface;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (display.repaint) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  drawTakenRows(surface);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const bool whole = display.repaint;
  std::fill(std::begin(display.rowTaken), std::end(display.rowTaken), false);
  display.anyTaken = false;
  display.repaint = false;
  if (whole) {
    SDL_UpdateWindowSurface(display.window);
  } else if (!display.runs.empty()) {
    SDL_UpdateWindowSurfaceRects(display.window, display.runs.data(),
                                 static_cast<int>(display.runs.size()));
  } else {
    return;
  }
  display.presents.fetch_add(1, std::memory_order_relaxed);
}

uint64_t presentCount() {
  return display.presents.load(std::memory_order_relaxed);
}

}  // namespace platform::sdl
