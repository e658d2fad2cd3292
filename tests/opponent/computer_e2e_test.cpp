// The game itself with --computer blue, in a real window on a private Xvfb of 640 x 480: nobody
// presses a key, yet blue drives off, and since green stands still the match comes to its end by
// itself, with blue's win on the result screen. ESC goes back to the title, and ESC there ends the
// game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/replay_harness.h"
#include "support/sdl_x11_harness.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using x11harness::Screenshot;

constexpr auto PATIENCE = 20s;

using replaytest::inFpsText;
using windowscreens::firstFrame;

// Blue's canvas where a match starts.
bool inBlueStart(int x, int y) {
  return x >= 104 && x < 152 && y >= 216 && y < 264;
}

// Pixels of the arena's left half that differ from the first frame, away from blue's place at
// the start and the frame-rate text: blue's picture somewhere it did not stand.
int blueElsewhere(const Screenshot& shot, const std::vector<uint32_t>& first) {
  if (shot.width != 640 || shot.height != 480) return 0;
  int count = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 304; ++x) {
      if (inFpsText(x, y) || inBlueStart(x, y)) continue;
      if (shot.at(x, y) != first[static_cast<size_t>(y) * 640 + x]) ++count;
    }
  }
  return count;
}

// Blue's win is written in blue across the middle of the result screen.
int bluePixelsOfTheMessage(const Screenshot& shot) {
  if (shot.width != 640 || shot.height != 480) return 0;
  int count = 0;
  for (int y = 235; y < 243; ++y) {
    for (int x = 0; x < 640; ++x) count += shot.at(x, y) == 0x0000FFu;
  }
  return count;
}

TEST(ComputerInTheGame, BlueDrivesByItselfAndWinsAgainstAStillGreen) {
  const std::string missing = x11harness::missingTools({"Xvfb", "xdotool", "xwd", "sh"});
  if (!missing.empty()) GTEST_SKIP() << "the window test needs " << missing << " on PATH";
  const std::vector<uint32_t> first = firstFrame();

  x11harness::VirtualScreen screen;
  ASSERT_TRUE(screen.start(640, 480)) << "Xvfb did not start";
  const x11harness::Environment environment = screen.environment();
  const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  x11harness::Process process = x11harness::spawn(
      {"sh", "-c", "cd \"$0\" && exec \"$1\" --computer blue", replaytest::assetsDir(), game},
      environment);
  ASSERT_GT(process.pid, 0);
  const std::string window = x11harness::waitForWindow(environment, "^Oklopnik", PATIENCE);
  ASSERT_FALSE(window.empty()) << "no window; stderr: " << process.errText;

  const Screenshot moved = x11harness::waitForScreenshot(
      environment, [&](const Screenshot& shot) { return blueElsewhere(shot, first) > 200; },
      PATIENCE);
  EXPECT_GT(blueElsewhere(moved, first), 200) << "blue did not leave its place";

  const Screenshot result = x11harness::waitForScreenshot(
      environment, [](const Screenshot& shot) { return bluePixelsOfTheMessage(shot) > 50; },
      PATIENCE);
  EXPECT_GT(bluePixelsOfTheMessage(result), 50) << "no result screen with blue's win";

  ASSERT_TRUE(windowscreens::leaveThroughTheTitle(environment, PATIENCE));
  const std::optional<int> code = x11harness::waitForExit(process, PATIENCE);
  if (!code) x11harness::stop(process);
  ASSERT_TRUE(code.has_value()) << "the game did not end on ESC";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(process.outText, "");
  EXPECT_EQ(process.errText, "");
}

}  // namespace
