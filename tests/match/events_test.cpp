// The events a match raises, frame by frame: each on the frame its step happens, a touch and a
// press against a wall only on the frame they begin, and every event at its place.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "match/game.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();

// Context behind the observer's callbacks. The tests index frames by the order in which they ran,
// so frames[0] is the first frame after the list was last empty.
struct Seen {
  std::vector<std::vector<MatchEvent>> frames;  // one entry a frame, ended or completed
};

void noteStart(void*, const Game&) {}
void noteFrame(void* context, const Game& game) {
  // Copies the events out of the game's own list, so an entry stays as it was while later frames
  // run.
  static_cast<Seen*>(context)->frames.emplace_back(game.events.list,
                                                   game.events.list + game.events.count);
}
// A frame that decides the match is reported here and not through noteFrame; without the forward
// its events would be lost.
void noteEnd(void* context, const Game& game, const Outcome&) {
  noteFrame(context, game);
}

std::string kinds(const std::vector<MatchEvent>& events) {
  // Indexed by the event's kind, so the order must follow the values of the EVENT_ constants, and
  // a new kind needs a name here.
  static const char* const NAMES[] = {"begins",  "fired", "wall",    "tankhit",
                                      "birdhit", "touch", "tankwall"};
  std::string text;
  for (const MatchEvent& event : events)
    text += std::string(text.empty() ? "" : " ") + NAMES[event.kind];
  return text;
}

class MatchEventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { openScreen(640, 480, 32, 1, 0, 0); }
  void SetUp() override {
    // SPACE stays down so that a result screen returns at its first poll instead of waiting
    // without end.
    headless::setKeyScript({{0.0, FOREVER, {KEY_SPACE}}});
    observer = {&seen, noteStart, noteFrame, noteEnd};
    game.observer = &observer;
    resetMatch(game);
  }
  // Adds SPACE to the keys held and starts the script at the current clock. The script has no end,
  // so the keys stay down after the return until another one replaces it.
  void run(int frames, std::vector<int> held = {}) {
    held.push_back(KEY_SPACE);
    headless::setKeyScript({{headless::clockMs(), FOREVER, held}});
    for (int i = 0; i < frames; ++i) runFrame(game);
  }

  Game game{};
  Seen seen;
  FrameObserver observer{};
};

TEST_F(MatchEventsTest, AMatchBeginsOnItsFirstFrameOnly) {
  run(3);
  ASSERT_EQ(seen.frames.size(), 3u);
  EXPECT_EQ(kinds(seen.frames[0]), "begins");
  EXPECT_EQ(kinds(seen.frames[1]), "");
  EXPECT_EQ(kinds(seen.frames[2]), "");
}

TEST_F(MatchEventsTest, AShotIsFiredWhereItLeavesTheTankAndVanishesAtTheWall) {
  // Green turned up: its shot flies 9 pixels a frame to the wall at y 38, past nothing.
  game.green.heading = 0;
  run(1, {KEY_CTRL});
  ASSERT_EQ(kinds(seen.frames[0]), "begins fired");
  const MatchEvent fired = seen.frames[0][1];
  EXPECT_EQ(fired.player, WINNER_GREEN);
  EXPECT_EQ(fired.x, SHOT_SPAWN_OFFSET + GREEN_START_X + SHOT_BOX_SIZE / 2.0);
  // The shot has already flown one step up in the frame that fired it, so adding SHOT_SPEED gives
  // back the y it started from.
  EXPECT_EQ(fired.y, game.greenShots[0].y + SHOT_SPEED + SHOT_BOX_SIZE / 2.0) << "where it was put";
  int wallFrame = -1;
  headless::setKeyScript({{headless::clockMs(), FOREVER, {KEY_SPACE}}});
  // At most 78 more frames: at 9 pixels each that is 702, more than the screen's height of 480.
  // Stopping at the wall event keeps that frame the last one seen.
  for (int frame = 2; frame < 80 && wallFrame < 0; ++frame) {
    runFrame(game);
    for (const MatchEvent& event : seen.frames.back()) {
      if (event.kind == EVENT_SHOT_AT_WALL) wallFrame = frame;
    }
  }
  ASSERT_GT(wallFrame, 0);
  EXPECT_EQ(game.greenShots[0].active, 0);
  EXPECT_LE(seen.frames.back().back().y, SHOT_Y_MIN + SHOT_BOX_SIZE / 2.0);
}

TEST_F(MatchEventsTest, PressingAgainstAWallIsRaisedWhenItBegins) {
  // One pixel from the limit with a step of 3: the tank is held at TANK_X_MIN, and the event lies
  // at the centre of its canvas.
  game.green.x = TANK_X_MIN + 1.0;
  game.green.heading = 90;  // left, into the wall
  game.green.speed = 3.0;
  run(4);
  EXPECT_EQ(kinds(seen.frames[0]), "begins tankwall");
  EXPECT_EQ(seen.frames[0][1].x, TANK_X_MIN + TANK_CANVAS_SIZE / 2.0);
  EXPECT_EQ(kinds(seen.frames[1]), "") << "still pressing, not again";
  EXPECT_EQ(kinds(seen.frames[2]), "");
  EXPECT_EQ(game.green.x, TANK_X_MIN);
}

TEST_F(MatchEventsTest, TanksTouchingIsRaisedWhenItBegins) {
  game.green.x = 300.0;
  game.green.y = 100.0;
  game.green.heading = 90;
  game.green.speed = 3.0;
  // Blue's box spans 274..306 and green's starts at 308; the step left brings green's to about
  // 305. The tanks then stand overlapped, which raises nothing new.
  game.blue.x = 266.0;  // two pixels short of touching: green's first step closes them
  game.blue.y = 100.0;
  run(3);
  EXPECT_EQ(kinds(seen.frames[0]), "begins touch");
  EXPECT_EQ(kinds(seen.frames[1]), "");
  EXPECT_EQ(kinds(seen.frames[2]), "");
}

TEST_F(MatchEventsTest, TheWinningShotAndTheBirdAreRaisedInTheFrameThatEnds) {
  struct Case {
    const char* name;
    void (*arrange)(Game&);
    const char* expected;
    int32_t player;
  };
  const Case cases[] = {
      {"GreenShotBlue",
       [](Game& g) {
         // One step up takes y from 249 to 240, inside blue's box at its start place.
         g.greenShots[0] = Shot{120.0, 249.0, 0, 1};
       },
       "begins tankhit", WINNER_GREEN},
      {"BlueShotBird",
       [](Game& g) {
         g.blueShots[3] = Shot{310.0, 249.0, 0, 1};
       },
       "begins birdhit", WINNER_BLUE},
      {"GreenOverBird",
       [](Game& g) {
         // Green's box is 298..330 by 208..240, over the bird's at 304..336 by 224..256.
         g.green.x = 290.0;
         g.green.y = 200.0;
       },
       "begins birdhit", WINNER_GREEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new match for each case, which is why every expected text opens with begins.
    resetMatch(game);
    seen.frames.clear();
    c.arrange(game);
    run(1);
    ASSERT_EQ(seen.frames.size(), 1u);
    EXPECT_EQ(kinds(seen.frames[0]), c.expected);
    // The deciding event comes last, since the rest of the frame is abandoned; its player is the
    // side that scored, not the one hit.
    EXPECT_EQ(seen.frames[0].back().player, c.player);
  }
}

}  // namespace
