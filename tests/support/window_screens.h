// What the window tests compare a real window with: a screen that the replay tool draws, as the
// 24-bit colours a screenshot shows, and the count of pixels where a screenshot differs from it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/replay_harness.h"
#include "support/sdl_x11_harness.h"

namespace windowscreens {

// The screen after frame of replay's run of the script at scriptPath, in the folder dir.
inline std::vector<uint32_t> replayColours(const std::string& scriptPath, int frame,
                                           const std::string& dir) {
  replaytest::TempDir out;
  const std::string pam = out.file("screen.pam");
  const replaytest::RunResult run =
      replaytest::runReplay({"--screen", std::to_string(frame), pam, scriptPath}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  replaytest::Screen screen;
  EXPECT_TRUE(replaytest::readPam(pam, screen));
  std::vector<uint32_t> colours(640u * 480u, 0u);
  for (size_t k = 0; k < screen.pixels.size() && k < colours.size(); ++k) {
    colours[k] = screen.pixels[k] & 0xFFFFFFu;
  }
  return colours;
}

// The first frame of a match with the game's own pictures: the arena, both tanks at their places.
inline std::vector<uint32_t> firstFrame() {
  replaytest::TempDir out;
  const std::string script = out.file("idle.script");
  std::ofstream(script) << "30\n";
  return replayColours(script, 1, replaytest::assetsDir());
}

// The number of pixels where the shot and the picture differ, outside the skipped ones; every
// pixel when the shot is not of the screen's size.
template <typename Skip>
int differences(const x11harness::Screenshot& shot, const std::vector<uint32_t>& picture,
                Skip skip) {
  if (shot.width != 640 || shot.height != 480) return 640 * 480;
  int count = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!skip(x, y) && shot.at(x, y) != picture[static_cast<size_t>(y) * 640 + x]) ++count;
    }
  }
  return count;
}

// The arena is drawn from the first frame of a match on: a pixel of its top-left border tile.
inline bool arenaShown(const x11harness::Screenshot& shot) {
  return shot.width == 640 && shot.height == 480 && shot.at(4, 4) != 0;
}

// The title: the game's name in large letters of shots across the top, and no arena.
inline bool titleShown(const x11harness::Screenshot& shot) {
  if (shot.width != 640 || shot.height != 480 || arenaShown(shot)) return false;
  int drawn = 0;
  for (int y = 14; y < 62; ++y) {
    for (int x = 128; x < 512; ++x) drawn += shot.at(x, y) != 0;
  }
  return drawn > 1000;
}

// Waits for the title and starts a match of two players at the machine with SPACE; false when the
// title or then the arena did not show within patience each.
inline bool playFromTheTitle(const x11harness::Environment& environment,
                             std::chrono::milliseconds patience) {
  if (!titleShown(x11harness::waitForScreenshot(environment, titleShown, patience))) return false;
  if (!x11harness::xdotool(environment, {"key", "space"})) return false;
  return arenaShown(x11harness::waitForScreenshot(environment, arenaShown, patience));
}

// ESC leaves a match for the title, and ESC there ends the game; false when the title did not
// show within patience.
inline bool leaveThroughTheTitle(const x11harness::Environment& environment,
                                 std::chrono::milliseconds patience) {
  if (!x11harness::xdotool(environment, {"key", "Escape"})) return false;
  if (!titleShown(x11harness::waitForScreenshot(environment, titleShown, patience))) return false;
  return x11harness::xdotool(environment, {"key", "Escape"});
}

}  // namespace windowscreens
