// Child processes for tests and benchmarks: programs found on PATH, environments to start them
// in, and a runner that captures what they write, waits for them with a timeout and stops them.
// POSIX only. Header-only, so that a program that includes it (the window tests and the display
// benchmark reach it through sdl_x11_harness.h) needs nothing more on its link line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- Programs on the PATH ------------------------------------------------------------------------

// The full path of an executable found on PATH, or "" when there is none.
inline std::string findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// The names of the tools that are not on PATH, space-separated; "" when all are there.
inline std::string missingTools(const std::vector<std::string>& tools) {
  std::string missing;
  for (const std::string& tool : tools) {
    if (findOnPath(tool).empty()) missing += (missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

// --- Environments --------------------------------------------------------------------------------

// The current environment with some variables set and some removed.
struct Environment {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;

  std::vector<std::string> build() const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool drop = false;
      for (const std::string& gone : unset) drop = drop || gone == name;
      for (const auto& [key, value] : set) drop = drop || key == name;
      if (!drop) entries.push_back(text);
    }
    for (const auto& [key, value] : set) entries.push_back(key + "=" + value);
    return entries;
  }
};

// --- Child processes -----------------------------------------------------------------------------

struct Process {
  pid_t pid = -1;
  int in = -1;   // the write end of the child's stdin, when it was asked for
  int out = -1;  // read ends of the child's stdout and stderr, -1 when not captured or closed
  int err = -1;
  std::string outText;  // everything read so far
  std::string errText;
  std::optional<int> exitCode;  // once reaped: the exit status, or 128 + signal
};

inline void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Starts argv[0] (looked up on PATH) with the given environment, in workDir when one is given. With
// capture, stdout and stderr come back through pipes; otherwise they go to /dev/null; stdin is
// /dev/null. extraFd, when >= 0, is passed on to the child under the number extraFdInChild.
// Returns a process with pid -1 when it cannot start; a child that cannot enter workDir ends
// with 127.
inline Process spawn(const std::vector<std::string>& argv, const Environment& environment,
                     bool capture = true, int extraFd = -1, int extraFdInChild = -1,
                     const std::string& workDir = {}, bool feedStdin = false) {
  Process process;
  if (argv.empty()) return process;
  const std::string program = findOnPath(argv[0]);
  if (program.empty()) return process;
  std::vector<std::string> envText = environment.build();
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  if ((capture && (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)) ||
      (feedStdin && pipe2(inPipe, O_CLOEXEC) != 0)) {
    for (int* end : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1]}) {
      closeFd(*end);
    }
    return process;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child: only async-signal-safe calls from here on.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(feedStdin ? inPipe[0] : devNull, 0);
    dup2(capture ? outPipe[1] : devNull, 1);
    dup2(capture ? errPipe[1] : devNull, 2);
    if (extraFd >= 0) {
      if (extraFd == extraFdInChild) {
        fcntl(extraFd, F_SETFD, 0);
      } else {
        dup2(extraFd, extraFdInChild);
      }
    }
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  closeFd(inPipe[0]);
  if (feedStdin) {
    if (pid < 0) closeFd(inPipe[1]);
    process.in = inPipe[1];
  }
  if (capture) {
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (pid < 0) {
      closeFd(outPipe[0]);
      closeFd(errPipe[0]);
      return process;
    }
    process.out = outPipe[0];
    process.err = errPipe[0];
  }
  process.pid = pid;
  return process;
}

// Writes one line to the child's stdin; false when it cannot.
inline bool sendLine(Process& process, const std::string& line) {
  if (process.in < 0) return false;
  // A child that is gone must fail the write, not end the test by a signal.
  signal(SIGPIPE, SIG_IGN);
  const std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = write(process.in, text.data() + written, text.size() - written);
    if (put <= 0) return false;
    written += static_cast<size_t>(put);
  }
  return true;
}

// Reads what the child has written, waiting at most timeout for the first bytes. Closes a pipe
// at its end.
inline void readOutput(Process& process, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{process.out, POLLIN, 0}, {process.err, POLLIN, 0}};
  if (process.out < 0 && process.err < 0) return;
  if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    int& fd = i == 0 ? process.out : process.err;
    std::string& text = i == 0 ? process.outText : process.errText;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else {
      closeFd(fd);
    }
  }
}

inline bool reap(Process& process, int options) {
  if (process.exitCode) return true;
  if (process.pid < 0) return false;
  int status = 0;
  const pid_t done = waitpid(process.pid, &status, options);
  if (done != process.pid) return false;
  process.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Waits until the child's stdout holds needle (searched from offset `from`); false on timeout
// or when the child's stdout closed without it.
inline bool waitForOutput(Process& process, const std::string& needle,
                          std::chrono::milliseconds timeout, size_t from = 0) {
  const Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    if (process.outText.find(needle, from) != std::string::npos) return true;
    if (Clock::now() >= end || process.out < 0) return false;
    readOutput(process, 20ms);
  }
}

// Waits for the child to end, reading all it writes; its exit code, or nothing on timeout.
inline std::optional<int> waitForExit(Process& process, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  while (process.pid > 0 && Clock::now() < end) {
    const bool reading = process.out >= 0 || process.err >= 0;
    readOutput(process, 20ms);
    if (reap(process, WNOHANG)) {
      // What is left in the pipes.
      const Clock::time_point drained = Clock::now() + 1s;
      while ((process.out >= 0 || process.err >= 0) && Clock::now() < drained) {
        readOutput(process, 50ms);
      }
      break;
    }
    if (!reading) std::this_thread::sleep_for(5ms);
  }
  if (process.exitCode) {
    closeFd(process.in);
    closeFd(process.out);
    closeFd(process.err);
  }
  return process.exitCode;
}

// Ends the child if it still runs: SIGTERM, then SIGKILL after a grace period.
inline void stop(Process& process) {
  if (process.pid > 0 && !process.exitCode) {
    kill(process.pid, SIGTERM);
    const Clock::time_point end = Clock::now() + 2s;
    while (!reap(process, WNOHANG) && Clock::now() < end) std::this_thread::sleep_for(5ms);
    if (!process.exitCode) {
      kill(process.pid, SIGKILL);
      reap(process, 0);
    }
  }
  closeFd(process.in);
  closeFd(process.out);
  closeFd(process.err);
}

struct CommandResult {
  int exitCode = -1;  // -1 when it did not start or did not end in time
  std::string out;
  std::string err;
};

// Runs a command to its end (killed after timeout), in workDir when one is given, and returns what
// it wrote.
inline CommandResult runCommand(const std::vector<std::string>& argv,
                                const Environment& environment,
                                std::chrono::milliseconds timeout = 10s,
                                const std::string& workDir = {}) {
  CommandResult result;
  Process process = spawn(argv, environment, true, -1, -1, workDir);
  if (process.pid < 0) return result;
  const std::optional<int> code = waitForExit(process, timeout);
  if (!code) stop(process);
  result.exitCode = code.value_or(-1);
  result.out = std::move(process.outText);
  result.err = std::move(process.errText);
  return result;
}

}  // namespace testsupport
