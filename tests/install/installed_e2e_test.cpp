// The installed game in a real window: the launcher of a scratch install is started from a folder
// with no sprites in it, on a private Xvfb of 640 x 480; its title shows, and the arena that SPACE
// brings must be replay's first frame of the committed sprites, tanks and all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install_harness.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using x11harness::Screenshot;

constexpr auto PATIENCE = 15s;

using replaytest::inFpsText;

int differencesOutsideFps(const Screenshot& shot, const replaytest::Screen& frame) {
  if (shot.width != frame.width || shot.height != frame.height) return frame.width * frame.height;
  int count = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      count += !inFpsText(x, y) && shot.at(x, y) != (frame.at(x, y) & 0xFFFFFFu);
    }
  }
  return count;
}

TEST(InstalledGame, StartsFromAnyFolderWithItsSpritesAndLeavesOnEsc) {
  const std::string missing = x11harness::missingTools({"Xvfb", "xdotool", "xwd", "sh"});
  if (!missing.empty()) GTEST_SKIP() << "the window test needs " << missing << " on PATH";

  replaytest::TempDir out;
  const replaytest::RunResult replay = replaytest::runReplay(
      {"--screen", "1", out.file("first.pam"), replaytest::replaysDir() + "/fps_and_esc.script"},
      replaytest::assetsDir());
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  replaytest::Screen firstFrame;
  ASSERT_TRUE(replaytest::readPam(out.file("first.pam"), firstFrame));

  const installtest::Installed installed;
  ASSERT_EQ(installed.failure, "");
  replaytest::TempDir elsewhere;  // empty: a game that read its sprites here would show no tanks

  x11harness::VirtualScreen screen;
  ASSERT_TRUE(screen.start(640, 480)) << "Xvfb did not start";
  const x11harness::Environment environment = screen.environment();
  x11harness::Process game =
      x11harness::spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", elsewhere.path.string(),
                         (installed.root / "bin/oklopnik").string()},
                        environment);
  ASSERT_GT(game.pid, 0);
  // Whatever fails below, the game does not outlive the test.
  struct StopGame {
    x11harness::Process& game;
    ~StopGame() {
      if (game.pid > 0 && !game.exitCode) x11harness::stop(game);
    }
  } stopGame{game};

  const std::string window = x11harness::waitForWindow(environment, "^Oklopnik", PATIENCE);
  ASSERT_FALSE(window.empty()) << "no window; stderr: " << game.errText;
  ASSERT_TRUE(windowscreens::playFromTheTitle(environment, PATIENCE)) << game.errText;
  const Screenshot shot = x11harness::waitForScreenshot(
      environment, [&](const Screenshot& s) { return differencesOutsideFps(s, firstFrame) == 0; },
      PATIENCE);
  EXPECT_EQ(differencesOutsideFps(shot, firstFrame), 0);

  ASSERT_TRUE(windowscreens::leaveThroughTheTitle(environment, PATIENCE));
  const std::optional<int> code = x11harness::waitForExit(game, PATIENCE);
  ASSERT_TRUE(code.has_value()) << "the game did not end";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(game.outText, "");
  EXPECT_EQ(game.errText, "");
}

}  // namespace
