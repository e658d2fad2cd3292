// The screen's state, the program's hold on it, the key table and the calls that are forwarded to
// the backend as they are (title, pointer, time, the end of the process).
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/audio/audio_state.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/input/door.h"
#include "platform/screen_access.h"
#include "platform/screen_state.h"

namespace platform {
namespace {

// Constant-initialised (std::mutex has a constexpr constructor, the rest is zero), so the screen
// exists before any static constructor of another file could touch it.
SharedScreen theScreen;
bool programHold = false;

inline constexpr uint32_t CLEAR_COLOR = 0xFF000000u;
inline constexpr size_t TITLE_KEPT = 127;

// Every pixel opaque black: 1.2 MB written every frame. With AVX2 the words go out 32 bytes a
// store, as fast as the C library's memset; elsewhere one row is filled and copied to the others,
// since the library's block copy writes whole cache lines where a plain word loop does not.
#if defined(__x86_64__) || defined(__i386__)
inline constexpr size_t SCREEN_WORDS = size_t{SCREEN_WIDTH} * SCREEN_HEIGHT;
static_assert(SCREEN_WORDS % 8 == 0, "whole 32-byte stores cover the screen");

__attribute__((target("avx2"))) void fillScreenAvx2(uint32_t* pixels, uint32_t value) {
  const __m256i eight = _mm256_set1_epi32(static_cast<int>(value));
  for (size_t i = 0; i < SCREEN_WORDS; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), eight);
  }
}
#endif

void fillBlack(uint32_t* pixels) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    fillScreenAvx2(pixels, CLEAR_COLOR);
    return;
  }
#endif
  std::fill(pixels, pixels + SCREEN_WIDTH, CLEAR_COLOR);
  for (int y = 1; y < SCREEN_HEIGHT; ++y) {
    std::memcpy(pixels + y * SCREEN_WIDTH, pixels, SCREEN_WIDTH * sizeof *pixels);
  }
}

}  // namespace

SharedScreen& sharedScreen() {
  return theScreen;
}

bool programHoldsScreen() {
  return programHold;
}

void releaseScreen() {
  theScreen.mutex.unlock();
  if (theScreen.serviceWanted.exchange(false)) backendWakeService();
}

void markRowsChanged(int first, int last) {
  for (int y = first; y <= last; ++y) theScreen.rowChanged[y] = true;
  theScreen.serviceWanted.store(true);
}

void keyEvent(int scanCode, bool down) {
  if (scanCode < 0 || scanCode >= KEY_COUNT) return;
  theScreen.keyDown[scanCode] = down;
  if (down) theScreen.keyTapped[scanCode] = true;
}

void releaseKey(int scanCode) {
  if (scanCode < 0 || scanCode >= KEY_COUNT) return;
  theScreen.keyDown[scanCode] = false;
  theScreen.keyTapped[scanCode] = false;
}

void releaseAllKeys() {
  std::fill(std::begin(theScreen.keyDown), std::end(theScreen.keyDown), false);
  std::fill(std::begin(theScreen.keyTapped), std::end(theScreen.keyTapped), false);
}

}  // namespace platform

using platform::ScreenCallGuard;

int openScreen(int width, int height, int bitsPerPixel, int /*pages*/, int fullScreen,
               int /*refreshRate*/) {
  if (width != platform::SCREEN_WIDTH || height != platform::SCREEN_HEIGHT || bitsPerPixel != 32) {
    return 1;
  }
  platform::SharedScreen& screen = platform::sharedScreen();
  {
    ScreenCallGuard guard;
    platform::fillBlack(screen.pixels);
    platform::markRowsChanged(0, platform::SCREEN_HEIGHT - 1);
  }
  // The backend takes the mutex itself when it starts serving the display.
  if (!screen.open && !platform::backendOpenDisplay(fullScreen != 0)) return 1;
  {
    ScreenCallGuard guard;
    screen.open = true;
  }
  platform::startAudio();
  return 0;
}

void setWindowTitle(const char* title) {
  char kept[platform::TITLE_KEPT + 1] = {};
  if (title != nullptr) std::strncpy(kept, title, platform::TITLE_KEPT);
  platform::backendSetTitle(kept);
}

void setMouse(int /*x*/, int /*y*/, int visible, int /*clip*/) {
  platform::backendSetPointerVisible(visible != 0);
}

void lockScreen() {
  if (platform::programHold) return;
  platform::sharedScreen().mutex.lock();
  platform::programHold = true;
}

void unlockScreen(int firstRow, int lastRow) {
  int first = firstRow;
  int last = lastRow;
  if (firstRow == -1 && lastRow == -1) {
    first = 0;
    last = platform::SCREEN_HEIGHT - 1;
  }
  first = std::max(first, 0);
  last = std::min(last, platform::SCREEN_HEIGHT - 1);
  {
    // An unlock without a lock still marks its rows, under the mutex for this one call.
    ScreenCallGuard guard;
    if (first <= last) platform::markRowsChanged(first, last);
  }
  if (!platform::programHold) return;
  platform::programHold = false;
  platform::releaseScreen();
}

void clearScreen() {
  platform::SharedScreen& screen = platform::sharedScreen();
  ScreenCallGuard guard;
  platform::fillBlack(screen.pixels);
  platform::markRowsChanged(0, platform::SCREEN_HEIGHT - 1);
}

int keyState(int scanCode) {
  if (scanCode < 0 || scanCode >= platform::KEY_COUNT) return 0;
  platform::SharedScreen& screen = platform::sharedScreen();
  ScreenCallGuard guard;
  const bool down = screen.keyDown[scanCode] || screen.keyTapped[scanCode];
  screen.keyTapped[scanCode] = false;
  return down ? -1 : 0;
}

void forgetKeyPresses() {
  platform::SharedScreen& screen = platform::sharedScreen();
  ScreenCallGuard guard;
  std::fill(std::begin(screen.keyTapped), std::end(screen.keyTapped), false);
  platform::inputBehindDoor().typedCount = 0;
}

double timerSeconds() {
  return platform::backendClockSeconds();
}

void sleepMs(int ms) {
  if (ms > 0) platform::backendSleepMs(std::min(ms, 99));
  // Every call ends a tick, a pause of 0 too, so that the ticks are the loop's passes whatever the
  // machine's speed.
  platform::endTick();
}

void endProgram(int code) {
  {
    ScreenCallGuard guard;
    platform::sharedScreen().open = false;
  }
  // The backend may have to stop a service thread that waits for the mutex.
  if (platform::programHold) {
    platform::programHold = false;
    platform::releaseScreen();
  }
  platform::backendEndProcess(code);
}

int runProgram(int (*work)()) {
  return platform::backendRunProgram(work);
}
