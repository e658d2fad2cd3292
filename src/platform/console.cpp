/*
 * Redirects descriptor 2 to /dev/null while spans are open and keeps a duplicate of the old one
 * for the program's own lines. A mutex orders writes and span changes; each begin needs one
 * matching end.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct Quiet {
  std::mutex mutex;
  int depth = 0;
  // Atomic because consoleDescriptor reads it without the mutex; -1 means no redirection.
  std::atomic<int> saved{-1};  // stderr as it was, while quietened
};

// Never destroyed: a span may still be open on another thread while the process ends.
Quiet& quiet() {
  static Quiet* const theQuiet = new Quiet;
  return *theQuiet;
}

}  // namespace

void consoleWrite(const char* text) {
  Quiet& our = quiet();
  std::lock_guard lock(our.mutex);
  std::fflush(stderr);
  const int saved = our.saved.load();
  const int fd = saved >= 0 ? saved : STDERR_FILENO;
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t wrote = write(fd, text, left);
    if (wrote <= 0) return;
    text += wrote;
    left -= static_cast<size_t>(wrote);
  }
}

void beginQuietStderr() {
  Quiet& our = quiet();
  std::lock_guard lock(our.mutex);
  if (our.depth++ > 0) return;
  std::fflush(stderr);
  // The minimum of 3 keeps the copy off the standard descriptors.
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && sink >= 0) {
    // Published before dup2, so a lock-free reader never sees -1 once stderr is redirected.
    our.saved.store(saved);
    dup2(sink, STDERR_FILENO);
  } else if (saved >= 0) {
    close(saved);
  }
  if (sink >= 0) close(sink);
}

void endQuietStderr() {
  Quiet& our = quiet();
  std::lock_guard lock(our.mutex);
  if (--our.depth > 0) return;
  const int saved = our.saved.load();
  // Still -1 if the begin could not redirect; nothing to restore.
  if (saved < 0) return;
  std::fflush(stderr);
  // Restored before -1 is published, and closed last.
  dup2(saved, STDERR_FILENO);
  our.saved.store(-1);
  close(saved);
}

int consoleDescriptor() {
  const int saved = quiet().saved.load();
  return saved >= 0 ? saved : STDERR_FILENO;
}

}  // namespace platform
