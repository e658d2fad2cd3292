// The frame driver on the headless backend: when it looks for ESC and SPACE, how the result
// screen waits, what it counts as a frame, its pacing, and that it plays exactly what a bare loop
// of steps over the same inputs plays.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "match/actions.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();

struct Seen {
  std::vector<TickInput> inputs;      // every tick's, as played
  std::vector<MatchState> completed;  // after every completed frame
  std::vector<OutcomeKind> ended;
  int framesStarted = 0;
};

void seeInputs(void* context, long, TickInput& input) {
  static_cast<Seen*>(context)->inputs.push_back(input);
}
void seeStart(void* context, const MatchState&) {
  ++static_cast<Seen*>(context)->framesStarted;
}
void seeFrame(void* context, const MatchState& state, const StepResult&, int) {
  static_cast<Seen*>(context)->completed.push_back(state);
}
void seeEnd(void* context, const MatchState&, const StepResult& step) {
  static_cast<Seen*>(context)->ended.push_back(step.outcome);
}

class FrameDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::setKeyScript({});
    setup.watch = &watch;
    setup.sound = false;
    ASSERT_TRUE(startDriver(driver, setup, end));
  }
  void TearDown() override {
    stopDriver(driver);
    headless::setKeyScript({});
  }

  // Holds keys from now on, for ever.
  static void hold(std::vector<int> keys) {
    headless::setKeyScript({{headless::clockMs(), FOREVER, std::move(keys)}});
  }
  // Ticks until the run ends or `limit` ticks have run; true when it ended.
  bool runUntilEnd(int limit = 100000) {
    for (int n = 0; n < limit; ++n) {
      if (!driveTick(driver, end)) return true;
    }
    return false;
  }
  // Ends the match at once: a green shot arriving on the bird.
  void endTheMatchInTheNextFrame() {
    driver.state.greenShots[0] = Shot{310.0, 240.0 + SHOT_SPEED, 0, 1};
  }

  Seen seen;
  DriverWatch watch{&seen, nullptr, seeInputs, nullptr, seeStart, seeFrame, seeEnd};
  RunSetup setup;
  Driver driver{};
  RunEnd end = RunEnd::OTHER_LEFT;
};

TEST(FramePacing, SleepsTheRestOfTheBudgetRoundedDown) {
  struct Case {
    double elapsedMs;
    int pauseMs;
  };
  const Case cases[] = {
      {0.0, 30}, {12.4, 17}, {12.0, 18},        {29.999, 0}, {30.0, 0},
      {30.5, 0}, {250.0, 0}, {std::nan(""), 0}, {-40.0, 30}};  // a clock stepping back never sleeps
                                                               // past the budget
  for (const Case& c : cases) {
    EXPECT_EQ(framePauseMs(c.elapsedMs), c.pauseMs) << "after " << c.elapsedMs << " ms";
  }
}

TEST(RunEnds, GiveTheProgramsStatuses) {
  EXPECT_EQ(exitStatusOf(RunEnd::ESC), 0);
  EXPECT_EQ(exitStatusOf(RunEnd::OTHER_ESC), 0);
  EXPECT_EQ(exitStatusOf(RunEnd::CLOSED), 0);
  EXPECT_EQ(exitStatusOf(RunEnd::NO_GAME), net::EXIT_NO_GAME);
  EXPECT_EQ(exitStatusOf(RunEnd::OTHER_LEFT), net::EXIT_NETWORK);
  EXPECT_EQ(exitStatusOf(RunEnd::GAMES_DIFFER), net::EXIT_NETWORK);
}

TEST_F(FrameDriver, EscAtAFrameStartEndsBeforeAnythingIsDrawn) {
  uint32_t before[640];
  std::copy(headless::screenPixels(), headless::screenPixels() + 640, before);
  hold({KEY_ESC, KEY_UP});
  const double x = driver.state.green.x;
  EXPECT_FALSE(driveTick(driver, end));
  EXPECT_EQ(end, RunEnd::ESC);
  EXPECT_EQ(driver.state.green.x, x);
  EXPECT_TRUE(std::equal(before, before + 640, headless::screenPixels()));
  EXPECT_EQ(seen.framesStarted, 1) << "the frame began";
  EXPECT_TRUE(seen.completed.empty());
}

// A frame that ends the match puts up the result screen without a pause, and its first look for
// a key is the next tick, at the same moment; ESC is looked at before SPACE.
TEST_F(FrameDriver, TheResultScreenLooksAtOnceAndEscBeforeSpace) {
  endTheMatchInTheNextFrame();
  const double start = headless::clockMs();
  ASSERT_TRUE(driveTick(driver, end));
  ASSERT_EQ(seen.ended.size(), 1u);
  EXPECT_TRUE(showingResult(driver.state));
  EXPECT_EQ(headless::clockMs(), start) << "no pause after the frame that ended the match";
  headless::setKeyScript({{start, FOREVER, {KEY_ESC, KEY_SPACE}}});
  EXPECT_FALSE(driveTick(driver, end));
  EXPECT_EQ(end, RunEnd::ESC);
  EXPECT_EQ(headless::clockMs(), start);
}

TEST_F(FrameDriver, TheResultScreenLooksEvery30MsUntilSpace) {
  endTheMatchInTheNextFrame();
  ASSERT_TRUE(driveTick(driver, end));
  const double start = headless::clockMs();
  // SPACE 100 ms later: the looks at +0, +30, +60, +90 see nothing, the one at +120 begins the
  // next match, whose first frame follows at once.
  headless::setKeyScript({{start + 100.0, FOREVER, {KEY_SPACE}}});
  int looks = 0;
  while (showingResult(driver.state)) {
    ASSERT_TRUE(driveTick(driver, end));
    ++looks;
  }
  EXPECT_EQ(looks, 5);
  EXPECT_EQ(headless::clockMs(), start + 120.0);
  EXPECT_EQ(driver.state.matchNumber, 2);
  const int started = seen.framesStarted;
  ASSERT_TRUE(driveTick(driver, end));
  EXPECT_EQ(seen.framesStarted, started + 1);
  EXPECT_EQ(seen.completed.back().green.x, GREEN_START_X);
}

// A SPACE pressed and let go during the match is not taken for an answer to the result screen.
TEST_F(FrameDriver, TheResultScreenIgnoresASpacePressedDuringTheMatch) {
  hold({});
  headless::setKey(KEY_SPACE, true);
  headless::setKey(KEY_SPACE, false);
  endTheMatchInTheNextFrame();
  ASSERT_TRUE(driveTick(driver, end));
  ASSERT_TRUE(showingResult(driver.state));
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(driveTick(driver, end));
  EXPECT_TRUE(showingResult(driver.state)) << "a tap from before the result screen went on";
}

// The frame-rate counter is the driver's: a frame that ended the match is not counted.
TEST_F(FrameDriver, CountsTheFramesThatRanToTheirEnd) {
  hold({KEY_SPACE});
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(driveTick(driver, end));
  EXPECT_EQ(driver.frameCount, 20);
  endTheMatchInTheNextFrame();
  ASSERT_TRUE(driveTick(driver, end));
  EXPECT_EQ(seen.ended.size(), 1u);
  EXPECT_EQ(driver.frameCount, 20);
}

// What the driver plays is what its inputs and the step make of the match, nothing more: a bare
// loop of steps over the inputs it played goes through the same states, match ends and result
// screens included.
TEST_F(FrameDriver, PlaysWhatABareLoopOfStepsOverItsInputsPlays) {
  std::vector<headless::KeySpan> spans;
  const double now = headless::clockMs();
  // Green fires at the bird at once; blue drives and turns; SPACE after a while; ESC at the end.
  spans.push_back({now, now + 240.0, {KEY_CTRL, BLUE_KEYS.accelerate}});
  spans.push_back({now + 240.0, now + 900.0, {BLUE_KEYS.turnLeft, KEY_UP}});
  spans.push_back({now + 900.0, now + 960.0, {KEY_SPACE}});
  spans.push_back({now + 960.0, now + 2000.0, {KEY_LEFT, KEY_UP, BLUE_KEYS.fire}});
  spans.push_back({now + 2000.0, FOREVER, {KEY_ESC}});
  headless::setKeyScript(std::move(spans));
  ASSERT_TRUE(runUntilEnd());
  ASSERT_FALSE(seen.ended.empty());

  MatchState bare = newMatchState();
  std::vector<MatchState> completed;
  std::vector<OutcomeKind> ended;
  for (const TickInput& input : seen.inputs) {
    if (input.esc) break;
    const bool frame = !showingResult(bare);
    const StepResult step = stepMatch(bare, input);
    if (!frame) continue;
    if (step.outcome != OUTCOME_NONE) {
      ended.push_back(step.outcome);
    } else {
      completed.push_back(bare);
    }
  }
  EXPECT_EQ(ended, seen.ended);
  ASSERT_EQ(completed.size(), seen.completed.size());
  for (size_t k = 0; k < completed.size(); ++k) {
    const MatchState& a = completed[k];
    const MatchState& b = seen.completed[k];
    ASSERT_TRUE(a.green.x == b.green.x && a.green.y == b.green.y && a.blue.x == b.blue.x &&
                a.blue.y == b.blue.y && a.blue.heading == b.blue.heading &&
                a.blueShots[0].y == b.blueShots[0].y && a.matchNumber == b.matchNumber)
        << "frame " << k + 1;
  }
}

}  // namespace
