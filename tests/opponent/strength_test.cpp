// The strength table's lines over fewer matches than the table's 200, with the same targets: what
// bench_opponent measures, measured the same way, with the replay tool, on the first matches (seeds
// or scripts from 1, runs from match 1).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/opponent_strength.h"

namespace {

using namespace strength;

constexpr int MATCHES = 50;
constexpr int STILL_MATCHES = 20;
// The scripted players' lines: each a run played in this process and then replayed.
constexpr int SCRIPTED_MATCHES = 30;
constexpr int CHASER_MATCHES = 20;

Paths paths() {
  // The replay program comes from the build tree but the assets from the source tree, so the tool
  // must be built before these tests run.
  return {std::string(OKLOPNIK_BINARY_DIR) + "/tools/replay",
          std::string(OKLOPNIK_SOURCE_DIR) + "/assets"};
}

std::string describe(const Tally& t) {
  return std::to_string(t.wins) + " won, " + std::to_string(t.losses) + " lost, " +
         std::to_string(t.unfinished) + " unfinished of " + std::to_string(t.matches) +
         "; bird losses " + std::to_string(t.birdLosses) + "; longest " +
         std::to_string(t.longest) + " frames; " + std::to_string(t.circling) +
         " circling the bird for 10 s without a shot";
}

// At most 2% of the computers' matches lost through the bird, whole matches only.
void expectFewBirdLosses(const Tally& t) {
  // The cast rounds the allowance down: at 2%, 50 computer matches allow one bird loss, while 49
  // would allow none.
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
  // This must be zero for the shares below to mean anything, since they would otherwise describe
  // matches other than the ones that were made.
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Pairing;
// without it a failure would show the parameter as raw bytes.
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

// Each pair of levels is played with the stronger side in both colours, so an advantage of one
// colour cannot hide a weak level.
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
  // With equal levels neither side is expected to win more, so only the share of matches ended
  // within QUICK_ENOUGH_FRAMES is judged.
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
  // No share is tolerated here: one loss or one unfinished match among the 20 fails the test.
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
                           // The name becomes part of the test's name, so it must be unique in the
                           // suite and hold only letters, digits and underscores.
                           return std::string(param.param.name);
                         });

// --- The scripted players: keys that won once, a quick player, a chaser round the bird ----------

// Every match of a scripted run was replayed as it was played.
void expectReplayedAsPlayed(const Tally& t, int matches = SCRIPTED_MATCHES) {
  EXPECT_EQ(t.disagreements, 0) << "a replay did not play the match its script was made from";
  EXPECT_EQ(t.matches, matches) << describe(t);
  EXPECT_EQ(t.unfinished, 0) << describe(t);
}

struct KeysCase {
  const char* name;
  LevelIndex level;
  TankColour colour;
};

void PrintTo(const KeysCase& keys, std::ostream* out) {
  *out << keys.name;
}

class WinningKeys : public ::testing::TestWithParam<KeysCase> {};

// The keys the strong player pressed in a match it won, pressed again from the start of every
// match, win few of them: the computer does not play the same match twice.
TEST_P(WinningKeys, WinAtMostAFifthOfTheMatches) {
  const KeysCase& c = GetParam();
  const Tally tally = againstWinningSequence(paths(), c.level, c.colour, SCRIPTED_MATCHES);
  if (tally.recordedMatch == 0) return;  // the strong player won none: nothing to replay
  expectReplayedAsPlayed(tally);
  EXPECT_LE(tally.share(tally.losses), MOST_SEQUENCE_WINS) << describe(tally);
}

INSTANTIATE_TEST_SUITE_P(Levels, WinningKeys,
                         ::testing::Values(KeysCase{"EasyAsGreen", LEVEL_EASY, COLOUR_GREEN},
                                           KeysCase{"EasyAsBlue", LEVEL_EASY, COLOUR_BLUE},
                                           KeysCase{"NormalAsGreen", LEVEL_NORMAL, COLOUR_GREEN},
                                           KeysCase{"NormalAsBlue", LEVEL_NORMAL, COLOUR_BLUE},
                                           KeysCase{"HardAsGreen", LEVEL_HARD, COLOUR_GREEN},
                                           KeysCase{"HardAsBlue", LEVEL_HARD, COLOUR_BLUE}),
                         [](const ::testing::TestParamInfo<KeysCase>& param) {
                           return std::string(param.param.name);
                         });

struct QuickCase {
  const char* name;
  TankColour colour;
  int late;
  double share;
};

void PrintTo(const QuickCase& quick, std::ostream* out) {
  *out << quick.name;
}

class AgainstAQuickPlayer : public ::testing::TestWithParam<QuickCase> {};

// A player that stands and fires as soon as it is aimed, as quick as hard or as a person.
TEST_P(AgainstAQuickPlayer, HardWinsItsShare) {
  const QuickCase& c = GetParam();
  const Tally tally = againstQuickPlayer(paths(), c.colour, c.late, false, SCRIPTED_MATCHES);
  expectReplayedAsPlayed(tally);
  EXPECT_GE(tally.share(tally.wins), c.share) << describe(tally);
  expectFewBirdLosses(tally);
}

INSTANTIATE_TEST_SUITE_P(
    Hard, AgainstAQuickPlayer,
    ::testing::Values(
        QuickCase{"AsGreenTwoFramesLate", COLOUR_GREEN, QUICK_AS_HARD, HARD_OVER_QUICK},
        QuickCase{"AsBlueTwoFramesLate", COLOUR_BLUE, QUICK_AS_HARD, HARD_OVER_QUICK},
        QuickCase{"AsGreenAsLateAsAPerson", COLOUR_GREEN, QUICK_AS_PERSON, HARD_OVER_PERSON_QUICK},
        QuickCase{"AsBlueAsLateAsAPerson", COLOUR_BLUE, QUICK_AS_PERSON, HARD_OVER_PERSON_QUICK}),
    [](const ::testing::TestParamInfo<QuickCase>& param) { return std::string(param.param.name); });

class AgainstAChaser : public ::testing::TestWithParam<TankColour> {};

// A chaser that keeps the bird between them: in no stretch of 10 s does hard go round the bird
// with it without firing.
TEST_P(AgainstAChaser, HardFiresOrLeavesTheRound) {
  const Tally tally = againstChaser(paths(), GetParam(), CHASER_MATCHES);
  expectReplayedAsPlayed(tally, CHASER_MATCHES);
  EXPECT_GE(tally.matches - tally.circling, FIRES_OR_LEAVES_SHARE * tally.matches)
      << describe(tally);
  expectFewBirdLosses(tally);
}

INSTANTIATE_TEST_SUITE_P(Hard, AgainstAChaser, ::testing::Values(COLOUR_GREEN, COLOUR_BLUE),
                         [](const ::testing::TestParamInfo<TankColour>& param) {
                           return std::string(param.param == COLOUR_GREEN ? "AsGreen" : "AsBlue");
                         });

}  // namespace
