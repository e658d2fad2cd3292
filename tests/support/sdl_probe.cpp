// A small program on the SDL backend for the window tests: it opens the screen through runProgram,
// draws a known picture and reports on stdout every change of a key's state, as read with keyState
// every 50 ms (several service cycles).
//
//   sdl_probe [--window] [--end-before-open]
//   sdl_probe --joystick-guid   prints the GUID of the plain virtual joystick, as a game controller
//                               mappings line names it, and ends
//
// Output lines: "ready" once the picture is drawn, "down N" / "up N" for set-1 code N, "redrawn"
// after C (46) repaints the middle bar, "presents N" after P (25) with the number of presents the
// display has made so far. ESC ends the program through endProgram(3); SPACE ends it
// by returning 4 from the work. --end-before-open calls endProgram(6) before any screen exists.
//
// Gamepads are SDL's virtual joysticks, made inside the probe on commands read from stdin once it
// is ready (N counts the probe's pads from 1; values as SDL_JoystickSetVirtual* take them):
//
//   attach          a virtual game controller; "attached N" once the backend has opened it
//   attach joystick a plain virtual joystick (2 axes, 4 buttons) that SDL has no mapping for:
//                   "attached N" when the backend opened it all the same (a mappings file made it
//                   a game controller), "attached N as a plain joystick" when not
//   button N B V    button B (SDL's game controller numbering) of pad N to V (0 or 1)
//   axis N A V      axis A of pad N to V (-32768 to 32767; a trigger rests at -32768)
//   detach N        unplugs pad N; "detached N"
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "match/actions.h"
#include "platform/graphics.h"
#include "platform/input/door.h"
#include "platform/screen_state.h"
#include "platform/sdl/display.h"

namespace {

bool windowed = false;
bool endBeforeOpen = false;

constexpr int CODE_ESC = 1;
constexpr int CODE_C = 46;
constexpr int CODE_H = 35;
constexpr int CODE_P = 25;
constexpr int CODE_SPACE = 57;

void fillImage(Image* image, uint32_t colour) {
  for (uint32_t y = 0; y < image->height; ++y) {
    uint32_t* row = imageRow(image, y);
    for (uint32_t x = 0; x < image->width; ++x) row[x] = colour;
  }
}

void drawBox(float x, float y, int width, int height, uint32_t colour, DrawMode mode) {
  Image* box = createImage(width, height);
  if (box == nullptr) return;
  fillImage(box, colour);
  drawImage(box, x, y, mode);
  destroyImage(box);
}

// The picture the tests expect; the window test holds the same numbers.
void drawPicture() {
  lockScreen();
  clearScreen();
  drawBox(10, 10, 100, 60, 0xFFFF0000u, DRAW_OPAQUE);
  drawBox(530, 10, 100, 60, 0xFF00FF00u, DRAW_OPAQUE);
  drawBox(10, 410, 100, 60, 0xFF0000FFu, DRAW_OPAQUE);
  // Transparent drawing leaves alpha 0: the display must show it all the same.
  drawBox(530, 410, 100, 60, 0xFFFFFFFFu, DRAW_TRANSPARENT);
  drawBox(270, 100, 100, 40, 0xFF808080u, DRAW_OPAQUE);
  drawText("OKLOPNIK", 288, 236, 0xFFFFFF00u);
  unlockScreen(-1, -1);
}

void redrawBar() {
  lockScreen();
  drawBox(270, 100, 100, 40, 0xFF00FFFFu, DRAW_OPAQUE);
  unlockScreen(100, 139);
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// What was drawn under the hold must not show before the unlock, and the service must still carry
// out a request made meanwhile.
void holdWhileRedrawing() {
  lockScreen();
  drawBox(270, 100, 100, 40, 0xFF00FFFFu, DRAW_OPAQUE);
  // Long enough for the service's next cycle to be waiting for the screen.
  sleepMs(50);
  sleepMs(50);
  setWindowTitle("Oklopnik probe | held");
  say("holding");
  for (int i = 0; i < 40; ++i) sleepMs(50);
  unlockScreen(100, 139);
  say("released");
}

struct VirtualPad {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID instance = -1;
};

std::vector<VirtualPad> virtualPads;

int deviceIndexOf(SDL_JoystickID instance) {
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == instance) return index;
  }
  return -1;
}

constexpr int PLAIN_AXES = 2;
constexpr int PLAIN_BUTTONS = 4;

int attachVirtual(bool plain) {
  return plain ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, PLAIN_AXES, PLAIN_BUTTONS, 0)
               : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
}

// Mappings name a pad by its GUID without the check sum of its name (bytes 2 and 3).
int printJoystickGuid() {
  if (SDL_Init(SDL_INIT_JOYSTICK) != 0) return 1;
  SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(attachVirtual(true));
  guid.data[2] = guid.data[3] = 0;
  char text[64];
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  std::printf("%s\n", text);
  return 0;
}

void attachPad(bool plain) {
  const int index = attachVirtual(plain);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (joystick == nullptr) {
    std::printf("error %s\n", SDL_GetError());
    return;
  }
  const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
  virtualPads.push_back({joystick, instance});
  // The backend opens it as a game controller when it handles SDL's announcement.
  const int waits = plain ? 100 : 500;
  for (int wait = 0; wait < waits && SDL_GameControllerFromInstanceID(instance) == nullptr;
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool taken = SDL_GameControllerFromInstanceID(instance) != nullptr;
  std::printf("attached %zu%s\n", virtualPads.size(), taken ? "" : " as a plain joystick");
}

// One command from stdin; a line it cannot use is answered with "error".
void obey(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  int pad = 0, control = 0, value = 0;
  words >> command;
  if (command == "attach") {
    std::string kind;
    words >> kind;
    attachPad(kind == "joystick");
  } else if (words >> pad && pad >= 1 && pad <= static_cast<int>(virtualPads.size())) {
    VirtualPad& virtualPad = virtualPads[static_cast<size_t>(pad - 1)];
    if (command == "detach") {
      SDL_JoystickClose(virtualPad.joystick);
      SDL_JoystickDetachVirtual(deviceIndexOf(virtualPad.instance));
      std::printf("detached %d\n", pad);
    } else if (command == "button" && words >> control >> value) {
      SDL_JoystickSetVirtualButton(virtualPad.joystick, control, static_cast<Uint8>(value));
    } else if (command == "axis" && words >> control >> value) {
      SDL_JoystickSetVirtualAxis(virtualPad.joystick, control, static_cast<Sint16>(value));
    } else {
      std::printf("error %s\n", line.c_str());
    }
  } else {
    std::printf("error %s\n", line.c_str());
  }
  std::fflush(stdout);
}

// Read with read(2), not through stdio: a thread blocked inside stdin's lock would hold up the
// flush of every stream that ending the process makes.
void obeyStdin() {
  std::string pending;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      obey(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
}

int work() {
  if (endBeforeOpen) endProgram(6);
  // The game's own actions, so that pads and the controls file bind as in the game.
  platform::useActions(GAME_ACTIONS);
  platform::useSettings(GAME_SETTINGS);
  openScreen(640, 480, 32, 1, windowed ? 0 : 1, 0);
  setWindowTitle("Oklopnik probe | 2");
  setMouse(-1, -1, 0, -1);
  drawPicture();
  std::thread(obeyStdin).detach();
  say("ready");

  bool down[platform::KEY_COUNT] = {};
  for (;;) {
    for (int code = 1; code < platform::KEY_COUNT; ++code) {
      const bool now = keyState(code) != 0;
      if (now == down[code]) continue;
      down[code] = now;
      std::printf("%s %d\n", now ? "down" : "up", code);
      std::fflush(stdout);
      if (!now) continue;
      if (code == CODE_ESC) endProgram(3);
      if (code == CODE_SPACE) return 4;
      if (code == CODE_C) {
        redrawBar();
        say("redrawn");
      }
      if (code == CODE_H) holdWhileRedrawing();
      if (code == CODE_P) {
        std::printf("presents %llu\n",
                    static_cast<unsigned long long>(platform::sdl::presentCount()));
        std::fflush(stdout);
      }
    }
    sleepMs(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--joystick-guid") == 0) return printJoystickGuid();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) windowed = true;
    if (std::strcmp(argv[i], "--end-before-open") == 0) endBeforeOpen = true;
  }
  return runProgram(work);
}
