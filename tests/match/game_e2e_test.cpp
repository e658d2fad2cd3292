// The game as it always was (--classic) in a real window: started in assets/ on a private Xvfb of
// 640 x 480, so that full screen maps the picture 1:1 onto the screenshots. Keys come from
// xdotool, the picture from xwd, and what it must show from the replay tool on the headless
// backend: today's frames exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/replay_harness.h"
#include "support/sdl_x11_harness.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using x11harness::Screenshot;

constexpr auto PATIENCE = 15s;
const char* const TITLE = "Oklopnik - DEATHMATCH | 2 igraca";

using replaytest::inFpsText;
using windowscreens::differences;

// A screen from replay of one of the match's scripts.
std::vector<uint32_t> replayScreen(const std::string& script, int frame, const std::string& dir) {
  return windowscreens::replayColours(replaytest::replaysDir() + "/" + script + ".script", frame,
                                      dir);
}

struct Box {
  int left = 640, top = 480, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  double centreX() const { return (left + right) / 2.0; }
  double centreY() const { return (top + bottom) / 2.0; }
};

// Where a shot differs from the empty arena within the columns [fromX, toX): a tank's picture.
Box tankBox(const Screenshot& shot, const std::vector<uint32_t>& emptyArena, int fromX, int toX) {
  Box box;
  if (shot.width != 640 || shot.height != 480) return box;
  for (int y = 0; y < 480; ++y) {
    for (int x = fromX; x < toX; ++x) {
      if (inFpsText(x, y) || shot.at(x, y) == emptyArena[static_cast<size_t>(y) * 640 + x])
        continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = x11harness::missingTools({"Xvfb", "xdotool", "xwd", "xprop", "sh"});
    if (!missing.empty()) GTEST_SKIP() << "the window test needs " << missing << " on PATH";
  }
  void TearDown() override {
    if (game_.pid > 0 && !game_.exitCode) x11harness::stop(game_);
  }

  void hold(const std::string& key, std::chrono::milliseconds time) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", key}));
    std::this_thread::sleep_for(time);
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", key}));
  }

  template <typename Accept>
  Screenshot waitFor(Accept accept) {
    return x11harness::waitForScreenshot(environment_, accept, PATIENCE);
  }

  x11harness::VirtualScreen screen_;
  x11harness::Environment environment_;
  x11harness::Process game_;
};

TEST_F(GameWindow, ClassicPlaysTodaysMatchToItsEndAndLeavesOnEsc) {
  const std::string assets = replaytest::assetsDir();
  // What the window must show: the first frame, the arena with no tanks, and green's loss.
  const std::vector<uint32_t> firstFrame = replayScreen("fps_and_esc", 1, assets);
  replaytest::TempDir noTanks;
  for (const char* name : {"ptica.bmp", "blok.bmp", "metak.bmp", "blok2.bmp"}) {
    std::filesystem::copy_file(assets + "/" + name, noTanks.file(name));
  }
  const std::vector<uint32_t> emptyArena = replayScreen("fps_and_esc", 1, noTanks.path.string());
  const std::vector<uint32_t> greenLost = replayScreen("green_over_bird", 54, assets);

  ASSERT_TRUE(screen_.start(640, 480)) << "Xvfb did not start";
  environment_ = screen_.environment();
  const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  game_ = x11harness::spawn({"sh", "-c", "cd \"$0\" && exec \"$1\" --classic", assets, game},
                            environment_);
  ASSERT_GT(game_.pid, 0);

  const std::string window = x11harness::waitForWindow(environment_, "^Oklopnik", PATIENCE);
  ASSERT_FALSE(window.empty()) << "no window; stderr: " << game_.errText;
  EXPECT_EQ(x11harness::windowTitle(environment_, window), TITLE);

  // The arena with both tanks at their start places, exactly as the headless run draws it.
  const auto outsideFps = [](int x, int y) { return inFpsText(x, y); };
  Screenshot start = waitFor(
      [&](const Screenshot& shot) { return differences(shot, firstFrame, outsideFps) == 0; });
  ASSERT_EQ(differences(start, firstFrame, outsideFps), 0);
  const Box blueAtStart = tankBox(start, emptyArena, 0, 304);
  const Box greenAtStart = tankBox(start, emptyArena, 336, 640);
  ASSERT_FALSE(blueAtStart.empty());
  ASSERT_FALSE(greenAtStart.empty());
  EXPECT_GE(blueAtStart.left, 104);
  EXPECT_LE(blueAtStart.right, 151);
  EXPECT_GE(greenAtStart.left, 488);
  EXPECT_LE(greenAtStart.right, 535);

  // Blue turns left (D): its picture changes where it stands.
  ASSERT_NO_FATAL_FAILURE(hold("d", 300ms));
  Screenshot turned = waitFor([&](const Screenshot& shot) {
    return tankBox(shot, emptyArena, 0, 304).empty() == false &&
           differences(shot, firstFrame, [](int x, int y) { return x >= 304 || inFpsText(x, y); }) >
               50;
  });
  const Box blueTurned = tankBox(turned, emptyArena, 0, 304);
  EXPECT_NEAR(blueTurned.centreX(), blueAtStart.centreX(), 4.0);
  EXPECT_NEAR(blueTurned.centreY(), blueAtStart.centreY(), 4.0);

  // Blue accelerates (R) and drives off, up and to the right; then brakes (F) to a stop.
  ASSERT_NO_FATAL_FAILURE(hold("r", 200ms));
  Screenshot moved = waitFor([&](const Screenshot& shot) {
    const Box box = tankBox(shot, emptyArena, 0, 304);
    return !box.empty() && box.centreX() > blueAtStart.centreX() + 8;
  });
  const Box blueMoved = tankBox(moved, emptyArena, 0, 304);
  EXPECT_GT(blueMoved.centreX(), blueAtStart.centreX() + 8);
  // Braking until blue stands still, so that it keeps out of green's way to the bird.
  bool standing = false;
  for (int attempt = 0; attempt < 10 && !standing; ++attempt) {
    ASSERT_NO_FATAL_FAILURE(hold("f", 600ms));
    const Box before = tankBox(x11harness::takeScreenshot(environment_), emptyArena, 0, 304);
    std::this_thread::sleep_for(200ms);
    const Box after = tankBox(x11harness::takeScreenshot(environment_), emptyArena, 0, 304);
    standing = before.left == after.left && before.top == after.top;
  }
  ASSERT_TRUE(standing) << "blue does not stop";

  // Green drives left onto the bird: the result screen, with the message in blue, blue winning.
  ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", "Up"}));
  const auto nothing = [](int, int) { return false; };
  Screenshot result =
      waitFor([&](const Screenshot& shot) { return differences(shot, greenLost, nothing) == 0; });
  ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", "Up"}));
  ASSERT_EQ(differences(result, greenLost, nothing), 0);
  int blue = 0;
  for (int x = 0; x < 640; ++x) blue += result.at(x, 238) == 0x0000FFu;
  EXPECT_GT(blue, 10);

  // SPACE: a new match, the arena back with both tanks at their start places.
  ASSERT_NO_FATAL_FAILURE(hold("space", 100ms));
  const auto outsideTanks = [](int x, int y) {
    const bool green = x >= 488 && x < 536 && y >= 216 && y < 264;
    const bool blueTank = x >= 104 && x < 152 && y >= 216 && y < 264;
    return inFpsText(x, y) || green || blueTank;
  };
  Screenshot again = waitFor(
      [&](const Screenshot& shot) { return differences(shot, firstFrame, outsideTanks) == 0; });
  EXPECT_EQ(differences(again, firstFrame, outsideTanks), 0);
  EXPECT_FALSE(tankBox(again, emptyArena, 336, 640).empty());
  EXPECT_FALSE(tankBox(again, emptyArena, 0, 304).empty());

  // ESC at the next frame: the program ends with exit code 0, having printed nothing.
  ASSERT_NO_FATAL_FAILURE(hold("Escape", 100ms));
  const std::optional<int> code = x11harness::waitForExit(game_, PATIENCE);
  ASSERT_TRUE(code.has_value()) << "the game did not end";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(game_.outText, "");
  EXPECT_EQ(game_.errText, "");
}

}  // namespace
