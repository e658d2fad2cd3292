// The hash of a frame changes with everything the match is.
#include "net/state_hash.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/state.h"

namespace {

// The base the cases change: one shot in flight in slot 4, and a free slot 12 that still holds a
// place and a heading. Without those leftovers, setting the free slot's heading to 0 might change
// nothing.
MatchState someMatch() {
  // Value-initialised first, so a field that resetMatch leaves alone still has a definite value.
  MatchState game{};
  resetMatch(game);
  game.greenShots[4] = {100.5, 200.25, 93, 1};
  game.blueShots[12] = {300.0, 50.0, 270, 0};
  game.green.animCounter = 7;
  return game;
}

TEST(StateHash, EveryFieldOfTheMatchCounts) {
  const MatchState base = someMatch();
  const uint32_t hash = net::hashMatch(base, 40);
  // Each change has to give a value other than the base's, or the hashes would rightly be equal.
  // The smallest is one step of a double in green's x.
  const struct {
    const char* what;
    void (*change)(MatchState&);
  } cases[] = {
      {"green x by the last bit",
       [](MatchState& g) { g.green.x = std::nextafter(g.green.x, 1e9); }},
      {"green y", [](MatchState& g) { g.green.y += 1; }},
      {"blue speed", [](MatchState& g) { g.blue.speed = 0.3; }},
      {"blue heading", [](MatchState& g) { g.blue.heading += 3; }},
      {"blue animation", [](MatchState& g) { g.blue.animCounter += 1; }},
      {"a flying shot's x", [](MatchState& g) { g.greenShots[4].x += 0.5; }},
      {"a free slot's heading", [](MatchState& g) { g.blueShots[12].heading = 0; }},
      {"a slot's flag", [](MatchState& g) { g.blueShots[12].active = 1; }},
      {"a match that begins", [](MatchState& g) { g.matchBegins = !g.matchBegins; }},
      {"tanks touching", [](MatchState& g) { g.tanksTouching = true; }},
      {"blue at a wall", [](MatchState& g) { g.atWall.blue = true; }},
      {"the result shown", [](MatchState& g) { g.result = OUTCOME_BLUE_OVER_BIRD; }},
      {"the match's number", [](MatchState& g) { g.matchNumber += 1; }},
  };
  for (const auto& test : cases) {
    // A fresh copy each time, so one change cannot hide behind another.
    MatchState changed = base;
    test.change(changed);
    EXPECT_NE(net::hashMatch(changed, 40), hash) << test.what;
  }
  EXPECT_NE(net::hashMatch(base, 41), hash) << "the tick";
}

}  // namespace
