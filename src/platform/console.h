// The program's own lines on stderr. The libraries under a backend speak on stderr of their own
// accord while it starts its parts (the Wayland client library without a runtime directory, ALSA
// without a sound card), so a backend points stderr at /dev/null for those spans; the program's
// own lines, which another thread may write meanwhile, still reach the console.
#pragma once

namespace platform {

// Writes text (its lines with their '\n') to stderr as it was before any span began.
void consoleWrite(const char* text);

// A span in which stderr points at /dev/null. Spans on several threads may overlap: the first to
// begin quietens stderr, the last to end gives it back.
void beginQuietStderr();
void endQuietStderr();

// The file descriptor that reaches the console now: stderr's own, or the one kept aside during a
// span. For a handler that may only make async-signal-safe calls; -1 never.
int consoleDescriptor();

}  // namespace platform
