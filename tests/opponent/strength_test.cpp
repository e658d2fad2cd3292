// The strength table's lines over fewer matches than the table's 200, with the same targets: what
// bench_opponent measures, measured the same way, with the replay tool, on the first matches (seeds
// or scripts from 1).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/opponent_strength.h"

namespace {

using namespace strength;

constexpr int MATCHES = 50;
constexpr int STILL_MATCHES = 20;

Paths paths() {
  return {std::string(OKLOPNIK_BINARY_DIR) + "/tools/replay",
          std::string(OKLOPNIK_SOURCE_DIR) + "/assets"};
}

std::string describe(const Tally& t) {
  return std::to_string(t.wins) + " won, " + std::to_string(t.losses) + " lost, " +
         std::to_string(t.unfinished) + " unfinished of " + std::to_string(t.matches) +
         "; bird losses " + std::to_string(t.birdLosses) + "; longest " +
         std::to_string(t.longest) + " frames";
}

// At most 2% of the computers' matches lost through the bird, whole matches only.
void expectFewBirdLosses(const Tally& t) {
  EXPECT_LE(t.birdLosses, static_cast<int>(MOST_BIRD_LOSSES * t.computerMatches)) << describe(t);
}

// The person's matches are stepped in this process and need no screen.
using Strength = ::testing::Test;

TEST_F(Strength, HardBeatsThePersonLikePlayer) {
  Tally tally;
  for (const persontest::PersonMatch& made : personMatches(MATCHES, LEVEL_HARD)) {
    countPersonMatch(tally, paths(), made, LEVEL_HARD);
  }
  EXPECT_EQ(tally.matches, MATCHES);
  EXPECT_EQ(tally.disagreements, 0) << "a replay did not play the match its script was made from";
  EXPECT_GE(tally.share(tally.wins), HARD_OVER_PERSON) << describe(tally);
  expectFewBirdLosses(tally);
}

struct Pairing {
  const char* name;
  LevelIndex stronger;
  TankColour colour;
  LevelIndex weaker;
};

void PrintTo(const Pairing& pairing, std::ostream* out) {
  *out << pairing.name;
}

class StrongerLevel : public ::testing::TestWithParam<Pairing> {};

TEST_P(StrongerLevel, WinsMostMatches) {
  const Pairing& p = GetParam();
  const Tally tally = versus(paths(), p.stronger, p.colour, p.weaker, MATCHES, QUICK_ENOUGH_FRAMES);
  EXPECT_EQ(tally.matches, MATCHES) << describe(tally);
  EXPECT_GE(tally.share(tally.wins), STRONGER_OVER_WEAKER) << describe(tally);
  expectFewBirdLosses(tally);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, StrongerLevel,
    ::testing::Values(Pairing{"HardAsGreenOverNormal", LEVEL_HARD, COLOUR_GREEN, LEVEL_NORMAL},
                      Pairing{"HardAsBlueOverNormal", LEVEL_HARD, COLOUR_BLUE, LEVEL_NORMAL},
                      Pairing{"NormalAsGreenOverEasy", LEVEL_NORMAL, COLOUR_GREEN, LEVEL_EASY},
                      Pairing{"NormalAsBlueOverEasy", LEVEL_NORMAL, COLOUR_BLUE, LEVEL_EASY}),
    [](const ::testing::TestParamInfo<Pairing>& param) { return std::string(param.param.name); });

TEST(StrengthOfEquals, HardAgainstHardEndsInGoodTime) {
  const Tally tally =
      versus(paths(), LEVEL_HARD, COLOUR_GREEN, LEVEL_HARD, MATCHES, QUICK_ENOUGH_FRAMES);
  EXPECT_EQ(tally.matches, MATCHES) << describe(tally);
  EXPECT_GE(tally.share(tally.endedWithin), QUICK_ENOUGH_SHARE) << describe(tally);
  expectFewBirdLosses(tally);
}

struct StillCase {
  const char* name;
  LevelIndex level;
  TankColour colour;
};

void PrintTo(const StillCase& still, std::ostream* out) {
  *out << still.name;
}

class AgainstAStillTank : public ::testing::TestWithParam<StillCase> {};

TEST_P(AgainstAStillTank, EveryMatchIsWonWithinTwentySeconds) {
  const StillCase& c = GetParam();
  const Tally tally = againstStillTank(paths(), c.level, c.colour, STILL_MATCHES);
  EXPECT_EQ(tally.matches, STILL_MATCHES) << describe(tally);
  EXPECT_EQ(tally.wins, STILL_MATCHES) << describe(tally);
  EXPECT_EQ(tally.endedWithin, STILL_MATCHES) << describe(tally);
  EXPECT_LE(tally.longest, STILL_TANK_FRAMES) << describe(tally);
}

INSTANTIATE_TEST_SUITE_P(Levels, AgainstAStillTank,
                         ::testing::Values(StillCase{"EasyAsGreen", LEVEL_EASY, COLOUR_GREEN},
                                           StillCase{"EasyAsBlue", LEVEL_EASY, COLOUR_BLUE},
                                           StillCase{"NormalAsGreen", LEVEL_NORMAL, COLOUR_GREEN},
                                           StillCase{"NormalAsBlue", LEVEL_NORMAL, COLOUR_BLUE},
                                           StillCase{"HardAsGreen", LEVEL_HARD, COLOUR_GREEN},
                                           StillCase{"HardAsBlue", LEVEL_HARD, COLOUR_BLUE}),
                         [](const ::testing::TestParamInfo<StillCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
