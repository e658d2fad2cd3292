// The game itself over the loopback, each in a real window on an Xvfb of its own: a key pressed on
// one machine turns that machine's tank on both screens, and ESC on either ends both games, each
// back on its title. (What the screens say meanwhile is the front's tests'.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net_harness.h"
#include "support/sdl_x11_harness.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using replaytest::inFpsText;
using windowscreens::differences;
using windowscreens::firstFrame;
using windowscreens::titleShown;
using x11harness::Screenshot;

// An upper bound and not a delay: bothShow returns as soon as a pair of pictures fits, so only a
// failing run spends the whole time there.
constexpr auto PATIENCE = 15s;

// The bounds are half-open, a square of 48 by 48 pixels: x 104 to 151 and y 216 to 263. blueTurned
// uses it both ways, to count changes inside it and to leave it out.
bool inBlueStart(int x, int y) {
  return x >= 104 && x < 152 && y >= 216 && y < 264;
}

// Copies row by row, so pixel (3, 2) lands at index 2 * 640 + 3 = 1283. A shot of another size
// yields zeros instead of being read out of its range, and the result has 307200 entries either
// way.
std::vector<uint32_t> pixelsOf(const Screenshot& shot) {
  std::vector<uint32_t> pixels(640u * 480u, 0u);
  if (shot.width != 640 || shot.height != 480) return pixels;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) pixels[static_cast<size_t>(y) * 640 + x] = shot.at(x, y);
  }
  return pixels;
}

class NetworkWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = x11harness::missingTools({"Xvfb", "xdotool", "xwd", "sh"});
    if (!missing.empty()) GTEST_SKIP() << "the window test needs " << missing << " on PATH";
  }
  void TearDown() override {
    for (x11harness::Process* game : {&host_, &join_}) {
      // A test can stop at a failed assertion before the second game starts, or after a game's end
      // was already seen; neither leaves anything to stop here.
      if (game->pid > 0 && !game->exitCode) x11harness::stop(*game);
    }
  }

  x11harness::Process startGame(const x11harness::Environment& environment,
                                const std::vector<std::string>& args) {
    const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
    // The shell takes the assets directory as $0 and "--" as $1, which shift drops, so "$@" is the
    // game and its arguments. exec puts the game in the shell's place under the same pid, which
    // the test that kills join_ by pid relies on.
    std::vector<std::string> command = {
        "sh", "-c", "cd \"$0\" && shift && exec \"$@\"", replaytest::assetsDir(), "--", game};
    command.insert(command.end(), args.begin(), args.end());
    return x11harness::spawn(command, environment);
  }

  // A failed ASSERT in here returns only from this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to end the test too.
  void hold(const x11harness::Environment& environment, const std::string& key,
            std::chrono::milliseconds time) {
    ASSERT_TRUE(x11harness::xdotool(environment, {"keydown", key}));
    std::this_thread::sleep_for(time);
    ASSERT_TRUE(x11harness::xdotool(environment, {"keyup", key}));
  }

  // Waits until both screens show the same picture (the frame rates aside) that accept takes.
  template <typename Accept>
  bool bothShow(Accept accept, Screenshot& hostShot, Screenshot& joinShot) {
    const auto end = testsupport::Clock::now() + PATIENCE;
    while (testsupport::Clock::now() < end) {
      hostShot = x11harness::takeScreenshot(hostScreen_.environment());
      joinShot = x11harness::takeScreenshot(joinScreen_.environment());
      // The two shots are taken one after the other, so a moving picture may differ between them
      // and the loop tries again. accept sees the host's shot alone; the comparison then carries
      // its verdict over to the other screen.
      if (accept(hostShot) && differences(joinShot, pixelsOf(hostShot), inFpsText) == 0) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  x11harness::VirtualScreen hostScreen_;
  x11harness::VirtualScreen joinScreen_;
  x11harness::Process host_;
  x11harness::Process join_;
};

TEST_F(NetworkWindows, AKeyOnOneMachineTurnsItsTankOnBothScreens) {
  const std::vector<uint32_t> start = firstFrame();
  ASSERT_TRUE(hostScreen_.start(640, 480)) << "Xvfb did not start";
  ASSERT_TRUE(joinScreen_.start(640, 480)) << "Xvfb did not start";

  // The host says on which port it waits.
  host_ = startGame(hostScreen_.environment(), {"--host", "0"});
  ASSERT_GT(host_.pid, 0);
  // Nobody can connect to the 0 given to --host, so the number the host prints goes into the other
  // game's --join address.
  const std::string port = nettest::waitingPort(host_);
  ASSERT_FALSE(port.empty()) << host_.errText;
  ASSERT_FALSE(x11harness::waitForWindow(hostScreen_.environment(), "^Oklopnik", PATIENCE).empty());

  join_ = startGame(joinScreen_.environment(), {"--join", "127.0.0.1:" + port});
  ASSERT_GT(join_.pid, 0);
  // inputDelay gives -1 when the line never came, while 0 is a valid delay, hence at least 0.
  ASSERT_GE(nettest::inputDelay(join_), 0) << join_.errText;
  ASSERT_GE(nettest::inputDelay(host_), 0) << host_.errText;
  ASSERT_FALSE(x11harness::waitForWindow(joinScreen_.environment(), "^Oklopnik", PATIENCE).empty());
  // The news of the connection stays a moment; then the match begins on both.
  for (const x11harness::VirtualScreen* screen : {&hostScreen_, &joinScreen_}) {
    ASSERT_TRUE(windowscreens::arenaShown(
        x11harness::waitForScreenshot(screen->environment(), windowscreens::arenaShown, PATIENCE)));
  }

  // The joining player turns with green's left arrow: on that machine it drives blue.
  ASSERT_NO_FATAL_FAILURE(hold(joinScreen_.environment(), "Left", 300ms));
  Screenshot hostShot;
  Screenshot joinShot;
  // The predicate names the pixels to ignore. More than 50 must differ inside blue's square, and
  // none outside it apart from the frame rate, so a tank that drove off or a green one that turned
  // fails.
  const auto blueTurned = [&](const Screenshot& shot) {
    return differences(shot, start, [](int x, int y) { return !inBlueStart(x, y); }) > 50 &&
           differences(shot, start,
                       [](int x, int y) { return inFpsText(x, y) || inBlueStart(x, y); }) == 0;
  };
  EXPECT_TRUE(bothShow(blueTurned, hostShot, joinShot)) << "blue did not turn on both screens";

  // The host's player drives green with blue's keys just as well: R accelerates green.
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "r", 200ms));
  // Only green's starting square counts, x 488 to 535. The rest may differ, since blue has already
  // turned and green itself drives into new pixels.
  const auto greenMoved = [&](const Screenshot& shot) {
    return differences(shot, start, [](int x, int y) {
             return !(x >= 488 && x < 536 && y >= 216 && y < 264);
           }) > 50;
  };
  EXPECT_TRUE(bothShow(greenMoved, hostShot, joinShot)) << "green did not move on both screens";

  // ESC on one machine ends both games: each goes back to its title (the other after saying why,
  // which a key cuts short), where ESC ends it with status 0, nothing said but its lines.
  ASSERT_NO_FATAL_FAILURE(hold(joinScreen_.environment(), "Escape", 100ms));
  EXPECT_TRUE(
      titleShown(x11harness::waitForScreenshot(joinScreen_.environment(), titleShown, PATIENCE)));
  // Space is also an input of the match, so it must wait until the arena has gone from the host's
  // screen.
  const Screenshot told = x11harness::waitForScreenshot(
      hostScreen_.environment(),
      [](const Screenshot& shot) { return !windowscreens::arenaShown(shot); }, PATIENCE);
  EXPECT_FALSE(windowscreens::arenaShown(told));
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "space", 100ms));
  EXPECT_TRUE(
      titleShown(x11harness::waitForScreenshot(hostScreen_.environment(), titleShown, PATIENCE)));
  ASSERT_NO_FATAL_FAILURE(hold(joinScreen_.environment(), "Escape", 100ms));
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "Escape", 100ms));
  // This returns nothing: a game still running after the wait has no exit code, and the
  // comparisons with 0 below fail.
  nettest::waitForBoth(host_, join_, PATIENCE);
  EXPECT_EQ(join_.exitCode, 0);
  EXPECT_EQ(host_.exitCode, 0);
  // The host's two lines are its waiting port and the input delay; the joining game has only the
  // delay to tell.
  EXPECT_EQ(std::count(host_.errText.begin(), host_.errText.end(), '\n'), 2) << host_.errText;
  EXPECT_EQ(std::count(join_.errText.begin(), join_.errText.end(), '\n'), 1) << join_.errText;
  EXPECT_EQ(host_.outText + join_.outText, "");
}

TEST_F(NetworkWindows, AHostThatWaitsGoesBackToTheTitleOnEsc) {
  ASSERT_TRUE(hostScreen_.start(640, 480)) << "Xvfb did not start";
  host_ = startGame(hostScreen_.environment(), {"--host", "0"});
  ASSERT_FALSE(nettest::waitingPort(host_).empty()) << host_.errText;
  ASSERT_FALSE(x11harness::waitForWindow(hostScreen_.environment(), "^Oklopnik", PATIENCE).empty());
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "Escape", 100ms));
  EXPECT_TRUE(
      titleShown(x11harness::waitForScreenshot(hostScreen_.environment(), titleShown, PATIENCE)));
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "Escape", 100ms));
  EXPECT_EQ(x11harness::waitForExit(host_, PATIENCE), 0);
  // Nobody joined, so the port's line stands alone, without one for the input delay.
  EXPECT_EQ(std::count(host_.errText.begin(), host_.errText.end(), '\n'), 1) << host_.errText;
}

TEST_F(NetworkWindows, KilledMidMatchTheOtherSaysSoAndGoesBackToItsTitle) {
  ASSERT_TRUE(hostScreen_.start(640, 480)) << "Xvfb did not start";
  ASSERT_TRUE(joinScreen_.start(640, 480)) << "Xvfb did not start";
  host_ = startGame(hostScreen_.environment(), {"--host", "0"});
  const std::string port = nettest::waitingPort(host_);
  ASSERT_FALSE(port.empty()) << host_.errText;
  join_ = startGame(joinScreen_.environment(), {"--join", "127.0.0.1:" + port});
  ASSERT_GE(nettest::inputDelay(host_), 0) << host_.errText;
  std::this_thread::sleep_for(300ms);
  // SIGKILL can't be caught, so the joining game gets no chance to say goodbye and the host must
  // notice by itself.
  kill(join_.pid, SIGKILL);
  const auto killedAt = testsupport::Clock::now();
  // The leading newline demands an earlier line, which the waiting port supplies. With no group in
  // the pattern, waitForLine returns the whole match.
  EXPECT_FALSE(nettest::waitForLine(host_, "\noklopnik: the other player left\n").empty())
      << host_.errText;
  EXPECT_LE(testsupport::Clock::now() - killedAt, 4s);
  // No key is sent first, so here the host must reach its title unaided.
  EXPECT_TRUE(
      titleShown(x11harness::waitForScreenshot(hostScreen_.environment(), titleShown, PATIENCE)));
  ASSERT_NO_FATAL_FAILURE(hold(hostScreen_.environment(), "Escape", 100ms));
  EXPECT_EQ(x11harness::waitForExit(host_, PATIENCE), 0);
}

}  // namespace
