// How the core's calls reach the shared screen. The program's hold (lockScreen .. unlockScreen) is
// a flag owned by the program's thread; a call made outside the hold takes the shared mutex for
// itself alone, so a backend's service cycle never sees half of one drawing call.
#pragma once

#include <mutex>

#include "platform/backend.h"

namespace platform {

// True between lockScreen and unlockScreen. Read and written only on the program's thread.
bool programHoldsScreen();

// Takes the shared mutex for one call unless the program already holds the screen. For calls on
// the program's thread only: a backend's service thread takes the mutex itself.
class ScreenCallGuard {
 public:
  ScreenCallGuard() : lock_(sharedScreen().mutex, std::defer_lock) {
    if (!programHoldsScreen()) lock_.lock();
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Marks rows first..last (already inside the screen) changed; the caller has the mutex.
void markRowsChanged(int first, int last);

}  // namespace platform
