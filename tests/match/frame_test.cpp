// The match's rules, stepped in process with state set up by hand where a script could only reach
// it by luck: the order of the outcome tests, the overlap test itself, what a step leaves to be
// drawn, and the tank pictures. The step needs no screen; the pictures do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "match/draw.h"
#include "match/state.h"
#include "platform/graphics.h"
#include "support/replay_harness.h"

namespace {

class MatchFrame : public ::testing::Test {
 protected:
  // A shot that this frame's advance (heading 0: straight up by 9, exactly) brings to (x, y).
  static Shot shotArrivingAt(double x, double y) { return Shot{x, y + SHOT_SPEED, 0, 1}; }

  StepResult step(const TickInput& input = TickInput{}) { return stepMatch(game, input); }

  MatchState game = newMatchState();
};

TEST(RectsOverlap, IsInclusiveAndExactInFloatingPoint) {
  struct Case {
    double x1, y1;
    int w1, h1;
    double x2, y2;
    int w2, h2;
    int expected;
  };
  const Case cases[] = {
      {0.0, 0.0, 5, 5, 5.0, 0.0, 32, 32, 1},   // right edge touches left edge
      {0.0, 0.0, 5, 5, 5.5, 0.0, 32, 32, 0},   // half a pixel apart
      {5.0, 0.0, 32, 32, 0.0, 0.0, 5, 5, 1},   // the same pair the other way round
      {37.0, 0.0, 5, 5, 5.0, 0.0, 32, 32, 1},  // left edge touches right edge
      {37.25, 0.0, 5, 5, 5.0, 0.0, 32, 32, 0},
      {0.0, 0.0, 5, 5, 0.0, 5.0, 32, 32, 1},  // bottom touches top
      {0.0, 0.0, 5, 5, 0.0, 5.000001, 32, 32, 0},
      {299.0, 219.0, 5, 5, 304.0, 224.0, 32, 32, 1},  // corners only
      {298.9, 219.0, 5, 5, 304.0, 224.0, 32, 32, 0},  // would touch if rounded to pixels
      {310.0, 230.0, 5, 5, 304.0, 224.0, 32, 32, 1},  // inside
      {0.0, 100.0, 5, 5, 0.0, 0.0, 5, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rectsOverlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.expected)
        << "(" << c.x1 << ", " << c.y1 << ") against (" << c.x2 << ", " << c.y2 << ")";
  }
}

// Each case: what stands on the field before the frame, and which outcome the frame must give.
struct PrecedenceCase {
  const char* name;
  void (*arrange)(MatchState& game);
  OutcomeKind expected;  // OUTCOME_NONE: the frame runs to its end
};

Shot arriving(double x, double y) {
  return Shot{x, y + SHOT_SPEED, 0, 1};
}
constexpr double ON_BIRD_X = 310.0, ON_BIRD_Y = 240.0;    // inside the bird's box
constexpr double ON_GREEN_X = 500.0, ON_GREEN_Y = 240.0;  // inside green's box at its start
constexpr double ON_BLUE_X = 120.0, ON_BLUE_Y = 240.0;    // inside blue's box at its start

const PrecedenceCase PRECEDENCE[] = {
    {"LowerSlotDecidesFirst",
     [](MatchState& g) {
       g.blueShots[0] = arriving(ON_GREEN_X, ON_GREEN_Y);
       g.greenShots[5] = arriving(ON_BIRD_X, ON_BIRD_Y);
     },
     OUTCOME_BLUE_SHOT_GREEN},
    {"GreenOnBirdBeforeBlueOnGreen",
     [](MatchState& g) {
       g.greenShots[2] = arriving(ON_BIRD_X, ON_BIRD_Y);
       g.blueShots[2] = arriving(ON_GREEN_X, ON_GREEN_Y);
     },
     OUTCOME_GREEN_SHOT_BIRD},
    {"BlueOnBirdBeforeGreenOnBlue",
     [](MatchState& g) {
       g.greenShots[0] = arriving(ON_BLUE_X, ON_BLUE_Y);
       g.blueShots[0] = arriving(ON_BIRD_X, ON_BIRD_Y);
     },
     OUTCOME_BLUE_SHOT_BIRD},
    {"GreenOnBlueBeforeBlueOnGreen",
     [](MatchState& g) {
       g.greenShots[7] = arriving(ON_BLUE_X, ON_BLUE_Y);
       g.blueShots[7] = arriving(ON_GREEN_X, ON_GREEN_Y);
     },
     OUTCOME_GREEN_SHOT_BLUE},
    {"OneShotOnBirdAndTankHitsTheBird",
     [](MatchState& g) {
       g.blue.x = 264.0;  // box 272..304, touching the bird's left edge
       g.greenShots[0] = arriving(300.0, 240.0);
     },
     OUTCOME_GREEN_SHOT_BIRD},
    {"ShotTestsBeforeTankTests",
     [](MatchState& g) {
       g.green.x = 264.0;  // over the bird
       g.blueShots[SHOT_POOL_LAST] = arriving(280.0, 240.0);
     },
     OUTCOME_BLUE_SHOT_GREEN},
    {"GreenOverBirdBeforeBlueOverBird",
     [](MatchState& g) {
       g.green.x = 264.0;
       g.blue.x = 328.0;  // box 336..368, touching the bird's right edge
     },
     OUTCOME_GREEN_OVER_BIRD},
    {"BlueOverBird", [](MatchState& g) { g.blue.x = 300.0; }, OUTCOME_BLUE_OVER_BIRD},
    {"TankOverBirdBeforeTanksTouching",
     [](MatchState& g) {
       g.green.x = 264.0;
       g.blue.x = 232.0;  // box 240..272, touching green's
     },
     OUTCOME_GREEN_OVER_BIRD},
    {"ShotTouchingBirdAtCornerOnly",
     [](MatchState& g) { g.greenShots[0] = arriving(299.0, 219.0); }, OUTCOME_GREEN_SHOT_BIRD},
    {"ShotATenthOfAPixelShortOfTheBird",
     [](MatchState& g) { g.greenShots[0] = arriving(298.9, 219.0); }, OUTCOME_NONE},
    {"InactiveShotOverTheBirdScoresNothing",
     [](MatchState& g) {
       g.greenShots[0] = arriving(ON_BIRD_X, ON_BIRD_Y);
       g.greenShots[0].active = 0;
       g.blueShots[3] = arriving(ON_GREEN_X, ON_GREEN_Y);
       g.blueShots[3].active = 0;
     },
     OUTCOME_NONE},
    {"ShotRetiredAtTheLimitScoresNothingOnTheTankThere",
     [](MatchState& g) {
       g.green.x = 24.0;
       g.green.y = 24.0;                       // box 32..64 both ways
       g.blueShots[0] = arriving(40.0, 36.0);  // reaches y <= 38 inside green's box
     },
     OUTCOME_NONE},
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) {
  *out << c.name;
}

class Precedence : public MatchFrame, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(Precedence, DecidesTheOutcome) {
  GetParam().arrange(game);
  const StepResult result = step();
  EXPECT_EQ(result.outcome, GetParam().expected);
  EXPECT_EQ(game.result, GetParam().expected) << "the result screen shows what the step found";
}

INSTANTIATE_TEST_SUITE_P(OutcomeTests, Precedence, ::testing::ValuesIn(PRECEDENCE),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(MatchFrame, OutcomeAbandonsTheRestOfTheFrame) {
  game.green.animCounter = 41;
  game.blue.animCounter = 200;
  game.blue.speed = 1.5;
  game.greenShots[4] = shotArrivingAt(ON_BIRD_X, ON_BIRD_Y);
  game.greenShots[5] = shotArrivingAt(100.0, 300.0);
  game.blueShots[5] = shotArrivingAt(200.0, 300.0);
  game.blueShots[12] = shotArrivingAt(400.0, 100.0);
  game.blueShots[4] = shotArrivingAt(450.0, 100.0);
  const StepResult ended = step();
  ASSERT_EQ(ended.outcome, OUTCOME_GREEN_SHOT_BIRD);
  // Slots above the deciding one were not moved; the deciding index was, in both pools.
  EXPECT_EQ(game.greenShots[5].y, 309.0);
  EXPECT_EQ(game.blueShots[5].y, 309.0);
  EXPECT_EQ(game.blueShots[12].y, 109.0);
  EXPECT_EQ(game.blueShots[4].y, 100.0);
  EXPECT_EQ(ended.shotsShown[COLOUR_GREEN], 1u << 4);
  EXPECT_EQ(ended.shotsShown[COLOUR_BLUE], 1u << 4);

  // The result screen holds the match as it ended until SPACE; then the new match: start places,
  // no shot in flight, the animation counters as they were (blue moved in the abandoned frame, so
  // its counter had advanced).
  EXPECT_FALSE(step().nextMatch);
  EXPECT_EQ(game.result, OUTCOME_GREEN_SHOT_BIRD);
  TickInput space{};
  space.space = true;
  const StepResult next = step(space);
  EXPECT_TRUE(next.nextMatch);
  EXPECT_EQ(next.events.count, 0) << "the new match begins in its first frame";
  EXPECT_EQ(game.result, OUTCOME_NONE);
  EXPECT_EQ(game.matchNumber, 2);
  EXPECT_TRUE(game.matchBegins);
  EXPECT_EQ(game.green.x, GREEN_START_X);
  EXPECT_EQ(game.green.y, GREEN_START_Y);
  EXPECT_EQ(game.green.heading, GREEN_START_HEADING);
  EXPECT_EQ(game.green.speed, 0.0);
  EXPECT_EQ(game.blue.x, BLUE_START_X);
  EXPECT_EQ(game.blue.y, BLUE_START_Y);
  EXPECT_EQ(game.blue.heading, BLUE_START_HEADING);
  EXPECT_EQ(game.blue.speed, 0.0);
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    EXPECT_EQ(game.greenShots[i].active, 0) << "green slot " << i;
    EXPECT_EQ(game.blueShots[i].active, 0) << "blue slot " << i;
  }
  EXPECT_EQ(game.green.animCounter, 41);
  EXPECT_EQ(game.blue.animCounter, 201);
  // Retired slots keep where they were.
  EXPECT_EQ(game.greenShots[4].x, ON_BIRD_X);
  EXPECT_EQ(game.greenShots[4].y, ON_BIRD_Y);
}

// A shot is drawn once more where the step retired it, and a free slot not at all.
TEST_F(MatchFrame, AStepShowsTheShotsItMovedTheRetiredOnesToo) {
  game.greenShots[0] = shotArrivingAt(200.0, 100.0);
  game.greenShots[3] = shotArrivingAt(200.0, SHOT_Y_MIN - 1.0);  // leaves the zone in this step
  game.blueShots[12] = shotArrivingAt(150.0, 300.0);
  game.blueShots[2] = shotArrivingAt(150.0, 350.0);
  game.blueShots[2].active = 0;
  const StepResult result = step();
  EXPECT_EQ(result.outcome, OUTCOME_NONE);
  EXPECT_EQ(result.shotsShown[COLOUR_GREEN], (1u << 0) | (1u << 3));
  EXPECT_EQ(result.shotsShown[COLOUR_BLUE], 1u << 12);
  EXPECT_EQ(game.greenShots[3].active, 0);
}

TEST_F(MatchFrame, TouchingTanksAreStoppedAndStayPut) {
  game.green.x = 300.0;
  game.green.y = 100.0;
  game.green.heading = 90;
  game.green.speed = 3.0;
  game.blue.x = 268.0;  // boxes 276..308 and 308..340 after green's step left: overlapping
  game.blue.y = 100.0;
  game.blue.heading = 0;
  game.blue.speed = 0.6;
  EXPECT_EQ(step().outcome, OUTCOME_NONE);
  EXPECT_EQ(game.green.speed, 0.0);
  EXPECT_EQ(game.blue.speed, 0.0);
  EXPECT_NEAR(game.green.x, 297.0, 1e-5);  // this frame's motion stands
  EXPECT_NEAR(game.blue.y, 99.4, 1e-9);
}

// --- Pictures
// --------------------------------------------------------------------------------------

// A 24-bit bottom-up BMP of width x height; pixel(x, y) gives 0xRRGGBB.
template <typename Pixel>
void writeBmp(const std::string& path, int width, int height, Pixel pixel) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int dataBytes = rowBytes * height;
  std::vector<unsigned char> file(54 + static_cast<size_t>(dataBytes), 0);
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) file[at + k] = static_cast<unsigned char>(v >> (8 * k));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(dataBytes));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = pixel(x, y);
      const size_t at = 54 + static_cast<size_t>(height - 1 - y) * rowBytes + x * 3;
      file[at] = static_cast<unsigned char>(rgb);
      file[at + 1] = static_cast<unsigned char>(rgb >> 8);
      file[at + 2] = static_cast<unsigned char>(rgb >> 16);
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

uint32_t pixelOf(const Image* image, int x, int y) {
  return imageRow(image, static_cast<uint32_t>(y))[x];
}

class TankFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { openScreen(640, 480, 32, 1, 0, 0); }
  replaytest::TempDir dir;
};

TEST_F(TankFrame, SpriteSitsAtEightEightWithItsMaskLeftThrough) {
  // 32 x 32: a gradient, with magenta in its top-left corner and along its last column.
  writeBmp(dir.file("tank.bmp"), 32, 32, [](int x, int y) -> uint32_t {
    if ((x < 2 && y < 2) || x == 31) return 0xFF00FF;
    return static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40;
  });
  Image* frame = composeFrame(dir.file("tank.bmp").c_str());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->width, 48u);
  ASSERT_EQ(frame->height, 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const int sx = x - 8, sy = y - 8;
      uint32_t expected = MASK_COLOR;
      if (sx >= 0 && sx < 32 && sy >= 0 && sy < 32 && !((sx < 2 && sy < 2) || sx == 31)) {
        // Written transparently: alpha 0.
        expected = static_cast<uint32_t>(sx * 8) << 16 | static_cast<uint32_t>(sy * 8) << 8 | 0x40;
      }
      ASSERT_EQ(pixelOf(frame, x, y), expected) << "at (" << x << ", " << y << ")";
    }
  }
  destroyImage(frame);
}

TEST_F(TankFrame, LargeSpriteIsClippedAndMissingFileLeavesTheMask) {
  writeBmp(dir.file("big.bmp"), 44, 44, [](int x, int y) -> uint32_t {
    return static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
  });
  Image* frame = composeFrame(dir.file("big.bmp").c_str());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(pixelOf(frame, 8, 8), 0x00000000u);
  EXPECT_EQ(pixelOf(frame, 47, 47), 39u << 8 | 39u);  // source (39, 39); the rest is clipped
  EXPECT_EQ(pixelOf(frame, 7, 47), MASK_COLOR);
  destroyImage(frame);

  Image* blank = composeFrame(dir.file("missing.bmp").c_str());
  ASSERT_NE(blank, nullptr);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) ASSERT_EQ(pixelOf(blank, x, y), MASK_COLOR);
  }
  destroyImage(blank);
}

TEST_F(TankFrame, AnimationCounterSkips255AndChoosesTheFrame) {
  Image* frameA = createImage(48, 48);
  Image* frameB = createImage(48, 48);
  ASSERT_NE(frameB, nullptr);
  MatchAssets assets{};
  assets.tankFrames[COLOUR_BLUE][0] = frameA;
  assets.tankFrames[COLOUR_BLUE][1] = frameB;
  struct Case {
    uint8_t counter;
    double speed;
    uint8_t after;
    const Image* shown;
  };
  const Case cases[] = {
      {0, 0.0, 0, frameA},     {1, 0.0, 1, frameB},     {0, 0.3, 1, frameB},
      {1, 0.3, 2, frameA},     {253, 0.3, 254, frameA}, {254, 0.3, 0, frameA},
      {254, 0.0, 254, frameA}, {255, 0.0, 0, frameA},
  };
  for (const Case& c : cases) {
    Tank tank{100.0, 100.0, c.speed, 0, c.counter};
    animateTank(tank);
    EXPECT_EQ(tank.animCounter, c.after) << "from " << int{c.counter} << " at speed " << c.speed;
    EXPECT_EQ(tankFrame(assets, COLOUR_BLUE, tank.animCounter), c.shown)
        << "from " << int{c.counter};
  }
  destroyImage(frameA);
  destroyImage(frameB);
}

}  // namespace

namespace {

// Blue's and green's inputs for frame n of the run below: driving, turning and firing now and then.
TickInput inputsOfFrame(int n) {
  TickInput input{};
  input.tanks[COLOUR_BLUE].accelerate = n < 20 || (n > 60 && n < 70);
  input.tanks[COLOUR_BLUE].turnLeft = n >= 10 && n < 25;
  input.tanks[COLOUR_BLUE].fire = n % 7 == 3;
  input.tanks[COLOUR_GREEN].turnRight = n % 11 < 4;
  input.tanks[COLOUR_GREEN].accelerate = n > 30 && n < 50;
  input.tanks[COLOUR_GREEN].fire = n % 5 == 0;
  return input;
}

bool sameTank(const Tank& a, const Tank& b) {
  return a.x == b.x && a.y == b.y && a.speed == b.speed && a.heading == b.heading &&
         a.animCounter == b.animCounter;
}

bool sameShots(const Shot (&a)[SHOT_POOL_SIZE], const Shot (&b)[SHOT_POOL_SIZE]) {
  return std::equal(a, a + SHOT_POOL_SIZE, b, [](const Shot& x, const Shot& y) {
    return x.x == y.x && x.y == y.y && x.heading == y.heading && x.active == y.active;
  });
}

// Field by field: what a copy leaves of the padding is no part of the match.
bool sameState(const MatchState& a, const MatchState& b) {
  return sameTank(a.green, b.green) && sameTank(a.blue, b.blue) &&
         sameShots(a.greenShots, b.greenShots) && sameShots(a.blueShots, b.blueShots) &&
         a.matchBegins == b.matchBegins && a.tanksTouching == b.tanksTouching &&
         a.atWall.green == b.atWall.green && a.atWall.blue == b.atWall.blue &&
         a.result == b.result && a.matchNumber == b.matchNumber;
}

}  // namespace

// A copy of the state stepped on the same inputs goes exactly where the original goes: the state
// holds nothing that points back into the original, and nothing of the step lives outside it.
TEST(MatchState, ACopySteppedOnGoesWhereTheOriginalGoes) {
  static_assert(std::is_trivially_copyable_v<MatchState>);
  MatchState original = newMatchState();
  for (int n = 1; n <= 40; ++n) stepMatch(original, inputsOfFrame(n));
  MatchState copy = original;
  std::vector<MatchState> originals;
  for (int n = 41; n <= 120; ++n) {
    stepMatch(original, inputsOfFrame(n));
    originals.push_back(original);
  }
  for (int n = 41; n <= 120; ++n) {
    stepMatch(copy, inputsOfFrame(n));
    ASSERT_TRUE(sameState(copy, originals[static_cast<size_t>(n - 41)])) << "frame " << n;
  }
  EXPECT_GT(original.blueShots[0].y, 0.0) << "the run fired";
}
