// The hash of a frame changes with everything the match is and with nothing else.
#include "net/state_hash.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/game.h"

namespace {

// Builds a match with a flying green shot, a free blue slot that still holds numbers and a running
// animation, and hashes altered copies of it. Fields of play and the tick must change the hash;
// what concerns only the display must not.
Game someMatch() {
  Game game{};
  resetMatch(game);
  game.greenShots[4] = {100.5, 200.25, 93, 1};
  game.blueShots[12] = {300.0, 50.0, 270, 0};
  game.green.animCounter = 7;
  return game;
}

TEST(StateHash, EveryFieldOfTheMatchCounts) {
  const Game base = someMatch();
  const uint32_t hash = net::hashMatch(base, 40);
  const struct {
    const char* what;
    void (*change)(Game&);
  } cases[] = {
      {"green x by the last bit", [](Game& g) { g.green.x = std::nextafter(g.green.x, 1e9); }},
      {"green y", [](Game& g) { g.green.y += 1; }},
      {"blue speed", [](Game& g) { g.blue.speed = 0.3; }},
      {"blue heading", [](Game& g) { g.blue.heading += 3; }},
      {"blue animation", [](Game& g) { g.blue.animCounter += 1; }},
      {"a flying shot's x", [](Game& g) { g.greenShots[4].x += 0.5; }},
      {"a free slot's heading", [](Game& g) { g.blueShots[12].heading = 0; }},
      {"a slot's flag", [](Game& g) { g.blueShots[12].active = 1; }},
  };
  for (const auto& test : cases) {
    // A fresh copy for each case keeps changes from adding up, so a field the hash misses cannot
    // hide behind another.
    Game changed = base;
    test.change(changed);
    EXPECT_NE(net::hashMatch(changed, 40), hash) << test.what;
  }
  EXPECT_NE(net::hashMatch(base, 41), hash) << "the tick";
}

TEST(StateHash, TheFrameRateAndThePicturesDoNot) {
  const Game base = someMatch();
  Game other = base;
  other.shownFps = 33;
  other.frameCount = 12;
  other.fpsWindowStart = 99.0;
  // The pointer only has to differ and must not be followed, as no Image lies there. Addresses
  // differ between two machines, so counting them would make equal matches look unequal.
  other.green.canvas = reinterpret_cast<Image*>(&other);
  EXPECT_EQ(net::hashMatch(other, 40), net::hashMatch(base, 40));
}

}  // namespace
