// How the core's calls reach the shared screen. The program's hold (lockScreen .. unlockScreen) is
// a flag owned by the program's thread; a call made outside the hold takes the shared mutex for
// itself alone, so the service thread never sees half of one drawing call.
#pragma once

#include <mutex>

#include "platform/screen_state.h"

namespace platform {

// True between lockScreen and unlockScreen. Read and written only on the program's thread.
bool programHoldsScreen();

// Lets the mutex go from the program's side and wakes the service thread if it has reason to look.
void releaseScreen();

// Takes the shared mutex for one call unless the program already holds the screen. For calls on
// the program's thread only: a backend's service thread takes the mutex itself.
class ScreenCallGuard {
 public:
  ScreenCallGuard() : taken_(!programHoldsScreen()) {
    if (taken_) sharedScreen().mutex.lock();
  }
  ~ScreenCallGuard() {
    if (taken_) releaseScreen();
  }
  ScreenCallGuard(const ScreenCallGuard&) = delete;
  ScreenCallGuard& operator=(const ScreenCallGuard&) = delete;

 private:
  bool taken_;
};

// Marks rows first..last (already inside the screen) changed; the caller has the mutex.
void markRowsChanged(int first, int last);

}  // namespace platform
