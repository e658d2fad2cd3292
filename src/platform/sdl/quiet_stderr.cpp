#include "platform/sdl/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace platform::sdl {
namespace {

struct Quiet {
  std::mutex mutex;
  int depth = 0;
  int saved = -1;  // stderr as it was, while quietened
};

// Never destroyed: a span may still be open on another thread while the process ends.
Quiet& quiet() {
  static Quiet* const theQuiet = new Quiet;
  return *theQuiet;
}

}  // namespace

QuietStderr::QuietStderr() {
  Quiet& our = quiet();
  std::lock_guard lock(our.mutex);
  if (our.depth++ > 0) return;
  std::fflush(stderr);
  our.saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (our.saved >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
  if (sink >= 0) close(sink);
}

QuietStderr::~QuietStderr() {
  Quiet& our = quiet();
  std::lock_guard lock(our.mutex);
  if (--our.depth > 0 || our.saved < 0) return;
  std::fflush(stderr);
  dup2(our.saved, STDERR_FILENO);
  close(our.saved);
  our.saved = -1;
}

}  // namespace platform::sdl
