// The boundary between platform_core and a backend (platform_sdl or platform_headless), chosen at
// link time. The core owns the screen's pixels, the per-row change marks and the key table, all
// guarded by one mutex; a backend shows the pixels and fills the key table.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int SCREEN_BYTES_PER_PIXEL = 4;
inline constexpr int KEY_COUNT = 128;  // set-1 base codes; extended keys fold onto these

// Shared between the program's thread and the backend's service thread. Every field is guarded by
// mutex, which the program holds from lockScreen to unlockScreen and a backend holds for each of
// its cycles.
struct SharedScreen {
  std::mutex mutex;
  uint32_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // row-major, 0xAARRGGBB
  bool rowChanged[SCREEN_HEIGHT];
  bool keyDown[KEY_COUNT];    // as last sampled by the backend
  bool keyTapped[KEY_COUNT];  // went down since the program last read it; keyState clears it
  bool open;                  // openScreen succeeded
};

SharedScreen& sharedScreen();

// Called by a backend with the mutex held: a key went down or up. Keeps the tap latch so that a
// press and release between two reads is still seen once.
void keyEvent(int scanCode, bool down);
// Called by a backend with the mutex held: every key up, latches cleared (focus lost).
void releaseAllKeys();

// --- What each backend provides to the core
// --------------------------------------------------------

// Opens the display for the screen; false when no display can be had.
bool backendOpenDisplay(bool fullScreen);
void backendSetTitle(const char* title);  // at most 127 characters, already cut
void backendSetPointerVisible(bool visible);
double backendClockSeconds();
void backendSleepMs(int ms);  // 1..99 ms
[[noreturn]] void backendEndProcess(int code);
int backendRunProgram(int (*work)());

}  // namespace platform
