// Helpers for tests that run a program in a real window: a private Xvfb server, xdotool and xprop
// calls, and screenshots read from xwd's XWD files. The child processes they start are the support
// layer's (tests/support/process.h), whose names this header also offers under x11harness. POSIX
// only; header-only so that any test executable can use it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"

namespace x11harness {

using namespace std::chrono_literals;
using testsupport::Clock;

using testsupport::closeFd;
using testsupport::CommandResult;
using testsupport::Environment;
using testsupport::findOnPath;
using testsupport::missingTools;
using testsupport::Process;
using testsupport::readOutput;
using testsupport::reap;
using testsupport::runCommand;
using testsupport::sendLine;
using testsupport::spawn;
using testsupport::stop;
using testsupport::waitForExit;
using testsupport::waitForOutput;

// An environment with no way to any display: no X, no Wayland, no forced SDL driver.
inline Environment noDisplayEnvironment() {
  Environment environment;
  environment.unset = {"DISPLAY",         "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                       "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"};
  return environment;
}

// --- A private X server
// ---------------------------------------------------------------------------

// An Xvfb of its own for one test: it picks a free display number itself (-displayfd), so tests
// running side by side never meet. Its clients also get a per-user data folder of their own
// (XDG_DATA_HOME), empty at first, so that no controls file of the machine's user counts and none
// is left behind. Stopped and removed when the object goes.
class VirtualScreen {
 public:
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() {
    stop(server_);
    std::error_code ignored;
    if (!dataHome_.empty()) std::filesystem::remove_all(dataHome_, ignored);
  }

  // Starts Xvfb with one screen of width x height at 24 bits; false when it did not come up.
  bool start(int width, int height) {
    std::string folder = (std::filesystem::temp_directory_path() / "oklopnik-data-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return false;
    dataHome_ = folder;
    int ready[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    constexpr int FD_IN_CHILD = 3;
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(FD_IN_CHILD), "-screen", "0", geometry,
                     "-nolisten", "tcp", "-noreset"},
                    Environment{}, false, ready[1], FD_IN_CHILD);
    closeFd(ready[1]);
    std::string number;
    const Clock::time_point end = Clock::now() + 20s;
    while (server_.pid > 0 && number.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd fd{ready[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t got = read(ready[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    closeFd(ready[0]);
    if (number.find('\n') == std::string::npos) {
      stop(server_);
      return false;
    }
    display_ = ':' + number.substr(0, number.find('\n'));
    return true;
  }

  const std::string& display() const { return display_; }
  // The clients' XDG_DATA_HOME; the game's folder in it is dataHome() + "/oklopnik".
  const std::string& dataHome() const { return dataHome_; }

  // Ends the server at once, as a crash or a lost connection would, without letting it say
  // goodbye to its clients.
  void kill() {
    if (server_.pid > 0 && !server_.exitCode) ::kill(server_.pid, SIGKILL);
    stop(server_);
  }

  // The environment of a client of this server and nothing else.
  Environment environment() const {
    Environment environment = noDisplayEnvironment();
    environment.set.push_back({"DISPLAY", display_});
    environment.set.push_back({"XDG_DATA_HOME", dataHome_});
    return environment;
  }

 private:
  Process server_;
  std::string display_;
  std::string dataHome_;
};

// --- Windows and keys
// -----------------------------------------------------------------------------

// The ids of the windows whose name matches the regular expression, as xdotool prints them.
inline std::vector<std::string> findWindows(const Environment& environment,
                                            const std::string& namePattern) {
  const CommandResult found =
      runCommand({"xdotool", "search", "--onlyvisible", "--name", namePattern}, environment);
  std::vector<std::string> ids;
  std::stringstream lines(found.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) ids.push_back(line);
  }
  return ids;
}

// Waits for a visible window of that name; its id, or "" on timeout.
inline std::string waitForWindow(const Environment& environment, const std::string& namePattern,
                                 std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  do {
    const std::vector<std::string> ids = findWindows(environment, namePattern);
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < end);
  return "";
}

// The window's title as the window system holds it (EWMH name first, then WM_NAME); "" when
// it has none.
inline std::string windowTitle(const Environment& environment, const std::string& windowId) {
  for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
    const CommandResult shown = runCommand({"xprop", "-id", windowId, property}, environment);
    // `_NET_WM_NAME(UTF8_STRING) = "text"`
    const size_t open = shown.out.find(" = \"");
    const size_t close = shown.out.rfind('"');
    if (shown.exitCode == 0 && open != std::string::npos && close > open + 3) {
      return shown.out.substr(open + 4, close - open - 4);
    }
  }
  return "";
}

// Runs xdotool with these arguments (for example {"keydown", "a"}); true when it succeeded.
inline bool xdotool(const Environment& environment, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  return runCommand(arguments, environment).exitCode == 0;
}

// --- Screenshots
// ----------------------------------------------------------------------------------

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major; empty when the shot failed

  uint32_t at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Decodes an XWD file of a TrueColor picture at 24 or 32 bits per pixel, as xwd writes them. An
// empty screenshot when the bytes are anything else.
inline Screenshot parseXwd(const std::string& bytes) {
  Screenshot shot;
  constexpr size_t HEADER_WORDS = 25;
  if (bytes.size() < HEADER_WORDS * 4) return shot;
  auto bigWord = [&bytes](size_t offset) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
  };
  uint32_t header[HEADER_WORDS];
  for (size_t i = 0; i < HEADER_WORDS; ++i) header[i] = bigWord(i * 4);
  const uint32_t headerSize = header[0], version = header[1], format = header[2];
  const uint32_t width = header[4], height = header[5], byteOrder = header[7];
  const uint32_t bitsPerPixel = header[11], bytesPerLine = header[12];
  const uint32_t redMask = header[14], greenMask = header[15], blueMask = header[16];
  const uint32_t colours = header[19];
  constexpr uint32_t Z_PIXMAP = 2;
  if (version != 7 || format != Z_PIXMAP || (bitsPerPixel != 24 && bitsPerPixel != 32)) return shot;
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return shot;
  if (uint64_t{bytesPerLine} < uint64_t{width} * bitsPerPixel / 8) return shot;
  const uint64_t dataStart = uint64_t{headerSize} + uint64_t{colours} * 12;
  if (dataStart + uint64_t{bytesPerLine} * height > bytes.size()) return shot;
  if (redMask == 0 || greenMask == 0 || blueMask == 0) return shot;

  auto channel = [](uint32_t value, uint32_t mask) {
    while ((mask & 1) == 0) {
      mask >>= 1;
      value >>= 1;
    }
    return (value & mask) * 255 / mask;
  };
  const size_t step = bitsPerPixel / 8;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(size_t{width} * height);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + dataStart;
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = data + size_t{y} * bytesPerLine;
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * step;
      uint32_t value = 0;
      for (size_t i = 0; i < step; ++i) {
        const size_t index = byteOrder == 0 ? step - 1 - i : i;  // 0: least significant first
        value = value << 8 | p[index];
      }
      shot.pixels[size_t{y} * width + x] =
          channel(value, redMask) << 16 | channel(value, greenMask) << 8 | channel(value, blueMask);
    }
  }
  return shot;
}

// The whole screen of the display, through `xwd -root -silent`; empty on failure. When saveAs is
// given, the XWD bytes are also written there (to look at with an image viewer).
inline Screenshot takeScreenshot(const Environment& environment, const std::string& saveAs = "") {
  const CommandResult taken = runCommand({"xwd", "-root", "-silent"}, environment);
  if (taken.exitCode != 0) return Screenshot{};
  if (!saveAs.empty()) {
    if (FILE* file = std::fopen(saveAs.c_str(), "wb")) {
      std::fwrite(taken.out.data(), 1, taken.out.size(), file);
      std::fclose(file);
    }
  }
  return parseXwd(taken.out);
}

// Takes screenshots until accept says yes (the picture may take a few cycles to show); the last
// one either way.
template <typename Accept>
Screenshot waitForScreenshot(const Environment& environment, Accept accept,
                             std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  Screenshot shot;
  do {
    shot = takeScreenshot(environment);
    if (!shot.pixels.empty() && accept(shot)) return shot;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < end);
  return shot;
}

}  // namespace x11harness
