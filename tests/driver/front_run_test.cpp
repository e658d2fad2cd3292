// The frame driver with the game's own screens around the match, on the headless backend: the
// pause (by a press, and by the window going to the background), the score and the result
// screen's words, a close request of the window; and without them, the match exactly as before.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "front/front.h"
#include "front/texts.h"
#include "match/actions.h"
#include "platform/headless/headless.h"
#include "support/screen_text.h"

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();

struct Seen {
  int frames = 0;
  std::vector<OutcomeKind> ended;
};

void seeFrame(void* context, const MatchState&, const StepResult&, int) {
  ++static_cast<Seen*>(context)->frames;
}
void seeEnd(void* context, const MatchState&, const StepResult& step) {
  static_cast<Seen*>(context)->ended.push_back(step.outcome);
}

bool screenShows(const std::string& text) {
  return screentext::showsText(headless::screenPixels(), 640, 480, text);
}

class FrontRunDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::setKeyScript({});
    headless::resetWindow();
    setup.watch = &watch;
    setup.sound = false;
    setup.front = &front;
  }
  void TearDown() override {
    if (started) stopDriver(driver);
    headless::setKeyScript({});
    headless::resetWindow();
  }

  void start() {
    ASSERT_TRUE(startDriver(driver, setup, end));
    started = true;
  }
  static void hold(std::vector<int> keys) {
    headless::setKeyScript({{headless::clockMs(), FOREVER, std::move(keys)}});
  }
  void ticks(int count) {
    for (int n = 0; n < count; ++n) ASSERT_TRUE(driveTick(driver, end));
  }
  // One tick with P held, then none.
  void pressPause() {
    hold({KEY_P});
    ticks(1);
    hold({});
  }
  // The next frame ends the match: a green shot arriving on the bird, blue's win.
  void endTheMatchInTheNextFrame() {
    driver.state.greenShots[0] = Shot{310.0, 240.0 + SHOT_SPEED, 0, 1};
  }

  Seen seen;
  DriverWatch watch{&seen, nullptr, nullptr, nullptr, nullptr, seeFrame, seeEnd};
  FrontRun front;
  RunSetup setup;
  Driver driver{};
  RunEnd end = RunEnd::OTHER_LEFT;
  bool started = false;
};

// P freezes the match with the keys held, paced as the result screen is, until P again; the
// panel says how to go on.
TEST_F(FrontRunDriver, APauseHoldsEverythingUntilPauseAgain) {
  ASSERT_NO_FATAL_FAILURE(start());
  hold({KEY_UP});
  ASSERT_NO_FATAL_FAILURE(ticks(10));
  const double speed = driver.state.green.speed;
  ASSERT_GT(speed, 0.0);
  ASSERT_NO_FATAL_FAILURE(pressPause());
  const MatchState paused = driver.state;
  const int frames = seen.frames;
  hold({KEY_UP, KEY_R, KEY_D, KEY_CTRL, KEY_A});
  const double from = headless::clockMs();
  ASSERT_NO_FATAL_FAILURE(ticks(20));
  EXPECT_EQ(seen.frames, frames) << "a frame while paused";
  EXPECT_EQ(driver.state.green.x, paused.green.x);
  EXPECT_EQ(driver.state.blue.heading, paused.blue.heading);
  EXPECT_EQ(driver.state.greenShots[0].active, 0);
  EXPECT_EQ(headless::clockMs() - from, 20.0 * RESULT_POLL_MS);
  EXPECT_TRUE(screenShows(frontTexts(Language::SERBO_CROATIAN).paused));
  EXPECT_TRUE(screenShows(frontTexts(Language::SERBO_CROATIAN).pauseHint));
  hold({});
  ASSERT_NO_FATAL_FAILURE(ticks(2));
  ASSERT_NO_FATAL_FAILURE(pressPause());
  ASSERT_NO_FATAL_FAILURE(ticks(3));
  EXPECT_EQ(seen.frames, frames + 4);
  EXPECT_NE(driver.state.green.x, paused.green.x) << "green keeps its speed and goes on";
  EXPECT_EQ(driver.state.green.speed, speed);
}

// A pause held from before the run (a pad's Start that chose the way) is not a press, and neither
// the classic game nor replay has a pause at all.
TEST_F(FrontRunDriver, OnlyAPressPausesAndOnlyWithTheFront) {
  hold({KEY_P});
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(ticks(5));
  EXPECT_EQ(seen.frames, 5);
  stopDriver(driver);
  setup.front = nullptr;
  ASSERT_NO_FATAL_FAILURE(start());
  seen.frames = 0;
  hold({});
  ASSERT_NO_FATAL_FAILURE(ticks(2));
  ASSERT_NO_FATAL_FAILURE(pressPause());
  ASSERT_NO_FATAL_FAILURE(ticks(5));
  EXPECT_EQ(seen.frames, 8);
}

// Local play pauses when the window goes to the background, and stays paused until P.
TEST_F(FrontRunDriver, LosingTheFocusPausesUntilPause) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(ticks(3));
  headless::setFocus(false);
  ASSERT_NO_FATAL_FAILURE(ticks(5));
  EXPECT_EQ(seen.frames, 3);
  EXPECT_TRUE(screenShows(frontTexts(Language::SERBO_CROATIAN).pausedUnfocused));
  headless::setFocus(true);
  ASSERT_NO_FATAL_FAILURE(ticks(5));
  EXPECT_EQ(seen.frames, 3);
  ASSERT_NO_FATAL_FAILURE(pressPause());
  ASSERT_NO_FATAL_FAILURE(ticks(2));
  EXPECT_EQ(seen.frames, 6);
}

// On the result screen a press of pause (a pad's Start) goes on as SPACE does; the score counts
// each match's winner and the result screen writes it under the message.
TEST_F(FrontRunDriver, TheScoreCountsTheWinsAndPauseGoesOnFromTheResult) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (int match = 1; match <= 2; ++match) {
    endTheMatchInTheNextFrame();
    ASSERT_NO_FATAL_FAILURE(ticks(1));
    ASSERT_TRUE(showingResult(driver.state));
    EXPECT_EQ(front.score.wins[COLOUR_BLUE], match);
    EXPECT_EQ(front.score.wins[COLOUR_GREEN], 0);
    EXPECT_TRUE(screenShows("Zeleni 0 : " + std::to_string(match) + " Plavi"));
    EXPECT_TRUE(screenShows(frontTexts(Language::SERBO_CROATIAN).resultPrompt));
    ASSERT_NO_FATAL_FAILURE(ticks(2));
    ASSERT_NO_FATAL_FAILURE(pressPause());
    EXPECT_FALSE(showingResult(driver.state));
    EXPECT_EQ(driver.state.matchNumber, match + 1);
  }
}

// The words of the result screen and the window's title follow the language; without the front,
// the result screen says what it always said, in either language, with no score.
TEST_F(FrontRunDriver, TheResultScreenSpeaksTheLanguage) {
  struct Case {
    Language language;
    bool front;
    const char* prompt;
  };
  const Case cases[] = {
      {Language::ENGLISH, true, frontTexts(Language::ENGLISH).resultPrompt},
      {Language::ENGLISH, false, matchTexts(Language::ENGLISH).resultPrompt},
      {Language::SERBO_CROATIAN, false, matchTexts(Language::SERBO_CROATIAN).resultPrompt},
  };
  for (const Case& c : cases) {
    setup.language = c.language;
    setup.front = c.front ? &front : nullptr;
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(headless::windowTitle(), matchTexts(c.language).windowTitle);
    endTheMatchInTheNextFrame();
    ASSERT_NO_FATAL_FAILURE(ticks(1));
    EXPECT_TRUE(screenShows(outcomeMessage(OUTCOME_GREEN_SHOT_BIRD, c.language)));
    EXPECT_TRUE(screenShows(c.prompt));
    EXPECT_EQ(screenShows(c.language == Language::ENGLISH ? "1 Blue" : "1 Plavi"), c.front);
    stopDriver(driver);
    started = false;
  }
  EXPECT_STREQ(outcomeMessage(OUTCOME_GREEN_SHOT_BIRD, Language::SERBO_CROATIAN),
               GREEN_SHOT_BIRD.message)
      << "the traces' messages are the Serbo-Croatian ones";
}

// The window's close button ends the run as ESC would, with a status of 0, front or not.
TEST_F(FrontRunDriver, ACloseRequestEndsTheRun) {
  for (const bool withFront : {true, false}) {
    setup.front = withFront ? &front : nullptr;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(ticks(2));
    headless::requestClose();
    EXPECT_FALSE(driveTick(driver, end));
    EXPECT_EQ(end, RunEnd::CLOSED);
    EXPECT_EQ(exitStatusOf(end), 0);
    stopDriver(driver);
    started = false;
    headless::resetWindow();
  }
}

}  // namespace
