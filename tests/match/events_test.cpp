// The events a match raises, frame by frame: each on the frame its step happens, a touch and a
// press against a wall only on the frame they begin, and every event at its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/state.h"

namespace {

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

// The match stepped on its own: no screen, no keys, no clock.
class MatchEventsTest : public ::testing::Test {
 protected:
  // Steps that many frames with the same inputs, and keeps each step's events.
  void run(int frames, const TickInput& input = TickInput{}) {
    for (int i = 0; i < frames; ++i) {
      const StepResult step = stepMatch(game, input);
      seen.emplace_back(step.events.list, step.events.list + step.events.count);
    }
  }

  MatchState game = newMatchState();
  std::vector<std::vector<MatchEvent>> seen;  // one entry a frame, ended or completed
};

TickInput greenFires() {
  TickInput input{};
  input.tanks[COLOUR_GREEN].fire = true;
  return input;
}

TEST_F(MatchEventsTest, AMatchBeginsOnItsFirstFrameOnly) {
  run(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(kinds(seen[0]), "begins");
  EXPECT_EQ(kinds(seen[1]), "");
  EXPECT_EQ(kinds(seen[2]), "");
}

TEST_F(MatchEventsTest, AShotIsFiredWhereItLeavesTheTankAndVanishesAtTheWall) {
  // Green turned up: its shot flies 9 pixels a frame to the wall at y 38, past nothing.
  game.green.heading = 0;
  run(1, greenFires());
  ASSERT_EQ(kinds(seen[0]), "begins fired");
  const MatchEvent fired = seen[0][1];
  EXPECT_EQ(fired.colour, COLOUR_GREEN);
  EXPECT_EQ(fired.x, SHOT_SPAWN_OFFSET + GREEN_START_X + SHOT_BOX_SIZE / 2.0);
  EXPECT_EQ(fired.y, game.greenShots[0].y + SHOT_SPEED + SHOT_BOX_SIZE / 2.0) << "where it was put";
  int wallFrame = -1;
  for (int frame = 2; frame < 80 && wallFrame < 0; ++frame) {
    run(1);
    for (const MatchEvent& event : seen.back()) {
      if (event.kind == EVENT_SHOT_AT_WALL) wallFrame = frame;
    }
  }
  ASSERT_GT(wallFrame, 0);
  EXPECT_EQ(game.greenShots[0].active, 0);
  EXPECT_LE(seen.back().back().y, SHOT_Y_MIN + SHOT_BOX_SIZE / 2.0);
}

TEST_F(MatchEventsTest, PressingAgainstAWallIsRaisedWhenItBegins) {
  game.green.x = TANK_X_MIN + 1.0;
  game.green.heading = 90;  // left, into the wall
  game.green.speed = 3.0;
  run(4);
  EXPECT_EQ(kinds(seen[0]), "begins tankwall");
  EXPECT_EQ(seen[0][1].x, TANK_X_MIN + TANK_CANVAS_SIZE / 2.0);
  EXPECT_EQ(kinds(seen[1]), "") << "still pressing, not again";
  EXPECT_EQ(kinds(seen[2]), "");
  EXPECT_EQ(game.green.x, TANK_X_MIN);
}

TEST_F(MatchEventsTest, TanksTouchingIsRaisedWhenItBegins) {
  game.green.x = 300.0;
  game.green.y = 100.0;
  game.green.heading = 90;
  game.green.speed = 3.0;
  game.blue.x = 266.0;  // two pixels short of touching: green's first step closes them
  game.blue.y = 100.0;
  run(3);
  EXPECT_EQ(kinds(seen[0]), "begins touch");
  EXPECT_EQ(kinds(seen[1]), "");
  EXPECT_EQ(kinds(seen[2]), "");
}

TEST_F(MatchEventsTest, TheWinningShotAndTheBirdAreRaisedInTheFrameThatEnds) {
  struct Case {
    const char* name;
    void (*arrange)(MatchState&);
    const char* expected;
    TankColour colour;
  };
  const Case cases[] = {
      {"GreenShotBlue",
       [](MatchState& g) {
         g.greenShots[0] = Shot{120.0, 249.0, 0, 1};
       },
       "begins tankhit", COLOUR_GREEN},
      {"BlueShotBird",
       [](MatchState& g) {
         g.blueShots[3] = Shot{310.0, 249.0, 0, 1};
       },
       "begins birdhit", COLOUR_BLUE},
      {"GreenOverBird",
       [](MatchState& g) {
         g.green.x = 290.0;
         g.green.y = 200.0;
       },
       "begins birdhit", COLOUR_GREEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game = newMatchState();
    seen.clear();
    c.arrange(game);
    run(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(kinds(seen[0]), c.expected);
    EXPECT_EQ(seen[0].back().colour, c.colour);
  }
}

}  // namespace
