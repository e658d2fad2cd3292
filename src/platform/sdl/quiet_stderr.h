// The libraries under SDL speak on stderr of their own accord while SDL starts and stops its parts
// (the Wayland client library when the session has no runtime directory, ALSA when there is no
// sound card); SDL's log function does not reach them. For those spans stderr points at /dev/null
// (platform/console.h), while the program's own lines still reach the console. The display's
// thread and the sound's may be in such a span at once: the first to enter quietens stderr, the
// last to leave gives it back, so neither can leave it pointing at /dev/null for good.
#pragma once

namespace platform::sdl {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace platform::sdl
