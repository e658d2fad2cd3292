/*
 * Pairs each beginQuietStderr with one endQuietStderr through object lifetime, early returns
 * included.
 */
#include "platform/sdl/quiet_stderr.h"

#include "platform/console.h"

namespace platform::sdl {

QuietStderr::QuietStderr() {
  beginQuietStderr();
}

QuietStderr::~QuietStderr() {
  endQuietStderr();
}

}  // namespace platform::sdl
