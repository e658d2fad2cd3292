// What platform_core shares with a backend: the screen's pixels, the per-row change marks and the
// key table, all guarded by one mutex that the program holds from lockScreen to unlockScreen and a
// backend's service thread takes for each look at the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int SCREEN_BYTES_PER_PIXEL = 4;
inline constexpr int KEY_COUNT = 128;  // set-1 base codes; extended keys fold onto these

struct SharedScreen {
  std::mutex mutex;
  uint32_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // row-major, 0xAARRGGBB
  bool rowChanged[SCREEN_HEIGHT];
  bool keyDown[KEY_COUNT];    // as the backend's input last left it
  bool keyTapped[KEY_COUNT];  // went down since the program last read it; keyState clears it
  bool open;                  // openScreen succeeded
  // Not guarded by the mutex: set when rows were marked changed or when the service thread found
  // the mutex taken and wants it back. Whoever lets the mutex go on the program's side then wakes
  // the service (backendWakeService), so it never has to poll for the screen.
  std::atomic<bool> serviceWanted;
};

SharedScreen& sharedScreen();

// Called with the mutex held: a key went down or up. Keeps the tap latch so that a press and
// release between two reads is still seen once.
void keyEvent(int scanCode, bool down);
// Called with the mutex held: the key up and its latch cleared.
void releaseKey(int scanCode);
// Called with the mutex held: every key up, latches cleared.
void releaseAllKeys();

}  // namespace platform
