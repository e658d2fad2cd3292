// A small program on the SDL backend for the window tests: it opens the screen through runProgram,
// draws a known picture and reports on stdout every change of a key's state, as read with keyState
// every 50 ms (several service cycles).
//
//   sdl_probe [--window] [--end-before-open]
//
// Output lines: "ready" once the picture is drawn, "down N" / "up N" for set-1 code N, "redrawn"
// after C (46) repaints the middle bar. ESC ends the program through endProgram(3); SPACE ends it
// by returning 4 from the work. --end-before-open calls endProgram(6) before any screen exists.
#include <cstdio>
#include <cstring>

#include "platform/screen_state.h"
#include "platform/graphics.h"

namespace {

bool windowed = false;
bool endBeforeOpen = false;

constexpr int CODE_ESC = 1;
constexpr int CODE_C = 46;
constexpr int CODE_H = 35;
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

int work() {
  if (endBeforeOpen) endProgram(6);
  openScreen(640, 480, 32, 1, windowed ? 0 : 1, 0);
  setWindowTitle("Oklopnik probe | 2");
  setMouse(-1, -1, 0, -1);
  drawPicture();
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
    }
    sleepMs(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) windowed = true;
    if (std::strcmp(argv[i], "--end-before-open") == 0) endBeforeOpen = true;
  }
  return runProgram(work);
}
