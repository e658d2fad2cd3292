// The match's rules run in process on the headless backend, with state set up by hand where a
// script could only reach it by luck: the order of the outcome tests, the overlap test itself, the
// tank pictures, the animation counter and the pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "match/game.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"
#include "support/replay_harness.h"

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();

struct Watch {
  const Outcome* outcome = nullptr;
  int completed = 0;
};

void noteStart(void*, const Game&) {}
void noteCompleted(void* context, const Game&) {
  ++static_cast<Watch*>(context)->completed;
}
void noteEnd(void* context, const Game&, const Outcome& outcome) {
  static_cast<Watch*>(context)->outcome = &outcome;
}

class MatchFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { openScreen(640, 480, 32, 1, 0, 0); }

  void SetUp() override {
    // SPACE held: a result screen returns at its first poll and the next match begins at once.
    headless::setKeyScript({{0.0, FOREVER, {KEY_SPACE}}});
    observer = {&watch, noteStart, noteCompleted, noteEnd};
    game.observer = &observer;
    resetMatch(game);
  }

  // A shot that this frame's advance (heading 0: straight up by 9, exactly) brings to (x, y).
  static Shot shotArrivingAt(double x, double y) { return Shot{x, y + SHOT_SPEED, 0, 1}; }

  Game game{};
  Watch watch;
  FrameObserver observer{};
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
  void (*arrange)(Game& game);
  const Outcome* expected;  // null: the frame runs to its end
};

Shot arriving(double x, double y) {
  return Shot{x, y + SHOT_SPEED, 0, 1};
}
constexpr double ON_BIRD_X = 310.0, ON_BIRD_Y = 240.0;    // inside the bird's box
constexpr double ON_GREEN_X = 500.0, ON_GREEN_Y = 240.0;  // inside green's box at its start
constexpr double ON_BLUE_X = 120.0, ON_BLUE_Y = 240.0;    // inside blue's box at its start

const PrecedenceCase PRECEDENCE[] = {
    {"LowerSlotDecidesFirst",
     [](Game& g) {
       g.blueShots[0] = arriving(ON_GREEN_X, ON_GREEN_Y);
       g.greenShots[5] = arriving(ON_BIRD_X, ON_BIRD_Y);
     },
     &BLUE_SHOT_GREEN},
    {"GreenOnBirdBeforeBlueOnGreen",
     [](Game& g) {
       g.greenShots[2] = arriving(ON_BIRD_X, ON_BIRD_Y);
       g.blueShots[2] = arriving(ON_GREEN_X, ON_GREEN_Y);
     },
     &GREEN_SHOT_BIRD},
    {"BlueOnBirdBeforeGreenOnBlue",
     [](Game& g) {
       g.greenShots[0] = arriving(ON_BLUE_X, ON_BLUE_Y);
       g.blueShots[0] = arriving(ON_BIRD_X, ON_BIRD_Y);
     },
     &BLUE_SHOT_BIRD},
    {"GreenOnBlueBeforeBlueOnGreen",
     [](Game& g) {
       g.greenShots[7] = arriving(ON_BLUE_X, ON_BLUE_Y);
       g.blueShots[7] = arriving(ON_GREEN_X, ON_GREEN_Y);
     },
     &GREEN_SHOT_BLUE},
    {"OneShotOnBirdAndTankHitsTheBird",
     [](Game& g) {
       g.blue.x = 264.0;  // box 272..304, touching the bird's left edge
       g.greenShots[0] = arriving(300.0, 240.0);
     },
     &GREEN_SHOT_BIRD},
    {"ShotTestsBeforeTankTests",
     [](Game& g) {
       g.green.x = 264.0;  // over the bird
       g.blueShots[SHOT_POOL_LAST] = arriving(280.0, 240.0);
     },
     &BLUE_SHOT_GREEN},
    {"GreenOverBirdBeforeBlueOverBird",
     [](Game& g) {
       g.green.x = 264.0;
       g.blue.x = 328.0;  // box 336..368, touching the bird's right edge
     },
     &GREEN_OVER_BIRD},
    {"BlueOverBird", [](Game& g) { g.blue.x = 300.0; }, &BLUE_OVER_BIRD},
    {"TankOverBirdBeforeTanksTouching",
     [](Game& g) {
       g.green.x = 264.0;
       g.blue.x = 232.0;  // box 240..272, touching green's
     },
     &GREEN_OVER_BIRD},
    {"ShotTouchingBirdAtCornerOnly", [](Game& g) { g.greenShots[0] = arriving(299.0, 219.0); },
     &GREEN_SHOT_BIRD},
    {"ShotATenthOfAPixelShortOfTheBird", [](Game& g) { g.greenShots[0] = arriving(298.9, 219.0); },
     nullptr},
    {"InactiveShotOverTheBirdScoresNothing",
     [](Game& g) {
       g.greenShots[0] = arriving(ON_BIRD_X, ON_BIRD_Y);
       g.greenShots[0].active = 0;
       g.blueShots[3] = arriving(ON_GREEN_X, ON_GREEN_Y);
       g.blueShots[3].active = 0;
     },
     nullptr},
    {"ShotRetiredAtTheLimitScoresNothingOnTheTankThere",
     [](Game& g) {
       g.green.x = 24.0;
       g.green.y = 24.0;                       // box 32..64 both ways
       g.blueShots[0] = arriving(40.0, 36.0);  // reaches y <= 38 inside green's box
     },
     nullptr},
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) {
  *out << c.name;
}

class Precedence : public MatchFrame, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(Precedence, DecidesTheOutcome) {
  GetParam().arrange(game);
  runFrame(game);
  if (GetParam().expected == nullptr) {
    EXPECT_EQ(watch.outcome, nullptr) << watch.outcome->message;
    EXPECT_EQ(watch.completed, 1);
  } else {
    ASSERT_NE(watch.outcome, nullptr);
    EXPECT_STREQ(watch.outcome->message, GetParam().expected->message);
    EXPECT_EQ(watch.outcome->winner, GetParam().expected->winner);
    EXPECT_EQ(watch.completed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(OutcomeTests, Precedence, ::testing::ValuesIn(PRECEDENCE),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(MatchFrame, OutcomeAbandonsTheRestOfTheFrame) {
  game.frameCount = 7;
  game.green.animCounter = 41;
  game.blue.animCounter = 200;
  game.blue.speed = 1.5;
  game.greenShots[4] = shotArrivingAt(ON_BIRD_X, ON_BIRD_Y);
  game.greenShots[5] = shotArrivingAt(100.0, 300.0);
  game.blueShots[5] = shotArrivingAt(200.0, 300.0);
  game.blueShots[12] = shotArrivingAt(400.0, 100.0);
  game.blueShots[4] = shotArrivingAt(450.0, 100.0);
  runFrame(game);
  ASSERT_NE(watch.outcome, nullptr);
  EXPECT_EQ(watch.outcome, &GREEN_SHOT_BIRD);
  // Slots above the deciding one were not moved; the deciding index was, in both pools.
  EXPECT_EQ(game.greenShots[5].y, 309.0);
  EXPECT_EQ(game.blueShots[5].y, 309.0);
  EXPECT_EQ(game.blueShots[12].y, 109.0);
  EXPECT_EQ(game.blueShots[4].y, 100.0);
  // The frame-rate counter did not count the abandoned frame.
  EXPECT_EQ(game.frameCount, 7);
  // The new match: start places, no shot in flight, the animation counters as they were (blue
  // moved in the abandoned frame, so its counter had advanced).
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

TEST_F(MatchFrame, TouchingTanksAreStoppedAndStayPut) {
  game.green.x = 300.0;
  game.green.y = 100.0;
  game.green.heading = 90;
  game.green.speed = 3.0;
  game.blue.x = 268.0;  // boxes 276..308 and 308..340 after green's step left: overlapping
  game.blue.y = 100.0;
  game.blue.heading = 0;
  game.blue.speed = 0.6;
  runFrame(game);
  EXPECT_EQ(watch.outcome, nullptr);
  EXPECT_EQ(game.green.speed, 0.0);
  EXPECT_EQ(game.blue.speed, 0.0);
  EXPECT_NEAR(game.green.x, 297.0, 1e-5);  // this frame's motion stands
  EXPECT_NEAR(game.blue.y, 99.4, 1e-9);
}

// endProgram, left by throwing from the headless end hook so that the test goes on.
struct Ended {
  int code;
};
void throwEnded(int code) {
  throw Ended{code};
}

class ProgramEnd : public MatchFrame {
 protected:
  void SetUp() override {
    MatchFrame::SetUp();
    headless::setEndHook(throwEnded);
  }
  void TearDown() override { headless::setEndHook(nullptr); }

  // Runs step and gives the exit code it ended the program with, or -1 when it returned.
  template <typename Step>
  static int endCodeOf(Step step) {
    try {
      step();
    } catch (const Ended& ended) {
      return ended.code;
    }
    return -1;
  }
};

TEST_F(ProgramEnd, ResultScreenTestsEscBeforeSpace) {
  const double start = headless::clockMs();
  headless::setKeyScript({{start, FOREVER, {KEY_ESC, KEY_SPACE}}});
  EXPECT_EQ(endCodeOf([] { showResult(GREEN_OVER_BIRD.message, GREEN_OVER_BIRD.winner); }), 0);
  EXPECT_EQ(headless::clockMs(), start);  // at the first poll
}

TEST_F(ProgramEnd, ResultScreenPollsEvery30MsUntilAKey) {
  const double start = headless::clockMs();
  // SPACE down from the start: the first poll returns, nothing slept.
  headless::setKeyScript({{start, FOREVER, {KEY_SPACE}}});
  EXPECT_EQ(endCodeOf([] { showResult(BLUE_SHOT_BIRD.message, BLUE_SHOT_BIRD.winner); }), -1);
  EXPECT_EQ(headless::clockMs(), start);
  // SPACE 100 ms later: polls at +0, +30, +60, +90 see nothing, the one at +120 returns.
  headless::setKeyScript({{start + 100.0, FOREVER, {KEY_SPACE}}});
  EXPECT_EQ(endCodeOf([] { showResult(BLUE_SHOT_BIRD.message, BLUE_SHOT_BIRD.winner); }), -1);
  EXPECT_EQ(headless::clockMs(), start + 120.0);
  // ESC 50 ms later ends the program at the poll after it.
  const double now = headless::clockMs();
  headless::setKeyScript({{now + 50.0, FOREVER, {KEY_ESC}}});
  EXPECT_EQ(endCodeOf([] { showResult(BLUE_SHOT_BIRD.message, BLUE_SHOT_BIRD.winner); }), 0);
  EXPECT_EQ(headless::clockMs(), now + 60.0);
}

// A SPACE pressed and let go during the match is not taken for an answer to the result screen.
TEST_F(ProgramEnd, ResultScreenIgnoresASpacePressedDuringTheMatch) {
  const double start = headless::clockMs();
  headless::setKeyScript({{start + 60.0, FOREVER, {KEY_ESC}}});
  headless::setKey(KEY_SPACE, true);
  headless::setKey(KEY_SPACE, false);
  EXPECT_EQ(endCodeOf([] { showResult(BLUE_SHOT_BIRD.message, BLUE_SHOT_BIRD.winner); }), 0);
  EXPECT_EQ(headless::clockMs(), start + 60.0);
}

TEST_F(ProgramEnd, EscAtAFrameStartEndsBeforeAnythingIsDrawn) {
  uint32_t before[640];
  std::copy(headless::screenPixels(), headless::screenPixels() + 640, before);
  headless::setKeyScript({{headless::clockMs(), FOREVER, {KEY_ESC, KEY_UP}}});
  const double x = game.green.x;
  EXPECT_EQ(endCodeOf([this] { runFrame(game); }), 0);
  EXPECT_EQ(game.green.x, x);
  EXPECT_TRUE(std::equal(before, before + 640, headless::screenPixels()));
  EXPECT_EQ(watch.completed, 0);
}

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
  Image* canvas = createImage(48, 48);
  ASSERT_NE(canvas, nullptr);
  for (uint32_t y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      imageRow(frameA, y)[x] = 0xAAAAAA;
      imageRow(frameB, y)[x] = 0xBBBBBB;
    }
  }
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
    Tank tank{100.0, 100.0, c.speed, 0, c.counter, frameA, frameB, canvas};
    animateTank(tank);
    EXPECT_EQ(tank.animCounter, c.after) << "from " << int{c.counter} << " at speed " << c.speed;
    // Heading 0 turns nothing: the canvas is the chosen frame.
    EXPECT_EQ(pixelOf(canvas, 24, 24), pixelOf(c.shown, 24, 24)) << "from " << int{c.counter};
  }
  destroyImage(frameA);
  destroyImage(frameB);
  destroyImage(canvas);
}

}  // namespace

namespace {

// Blue's inputs for frame n of the run below: accelerate for a while, turn, fire now and then.
TankKeys blueHeldOnFrame(int n) {
  TankKeys held{0, 0, 0, 0, 0};
  if (n < 20) held.accelerate = 1;
  if (n >= 10 && n < 25) held.turnLeft = 1;
  if (n % 7 == 3) held.fire = 1;
  return held;
}

std::vector<int> codesOf(const TankKeys& held) {
  std::vector<int> codes;
  if (held.turnLeft) codes.push_back(BLUE_KEYS.turnLeft);
  if (held.accelerate) codes.push_back(BLUE_KEYS.accelerate);
  if (held.fire) codes.push_back(BLUE_KEYS.fire);
  return codes;
}

struct Driver {
  int nextFrame = 1;
};

void driveBlue(void* context, long) {
  Driver& driver = *static_cast<Driver*>(context);
  const std::vector<int> down = codesOf(blueHeldOnFrame(driver.nextFrame++));
  for (const int code : {BLUE_KEYS.turnLeft, BLUE_KEYS.turnRight, BLUE_KEYS.accelerate,
                         BLUE_KEYS.brake, BLUE_KEYS.fire}) {
    platform::setCodeForNextTick(code, std::find(down.begin(), down.end(), code) != down.end());
  }
}

}  // namespace

// A source that sets blue's codes at the end of each tick plays exactly as keys held over the
// same frames do: the door adds nothing of its own to the match.
TEST_F(MatchFrame, ASourceOtherThanTheKeysDrivesATankAsKeysWould) {
  constexpr int FRAMES = 40;
  std::vector<Tank> byKeys;
  std::vector<headless::KeySpan> spans;
  // The frames are 30 ms apart on the virtual clock: frame n reads the keys of [30(n-1), 30n).
  for (int n = 1; n <= FRAMES; ++n) {
    std::vector<int> keys = codesOf(blueHeldOnFrame(n));
    keys.push_back(KEY_SPACE);
    spans.push_back({30.0 * (n - 1) + headless::clockMs(), 30.0 * n + headless::clockMs(), keys});
  }
  headless::setKeyScript(spans);
  for (int n = 1; n <= FRAMES; ++n) {
    runFrame(game);
    byKeys.push_back(game.blue);
  }

  resetMatch(game);
  headless::setKeyScript({{0.0, FOREVER, {KEY_SPACE}}});
  for (const int code : {BLUE_KEYS.turnLeft, BLUE_KEYS.turnRight, BLUE_KEYS.accelerate,
                         BLUE_KEYS.brake, BLUE_KEYS.fire}) {
    platform::claimCode(code);
  }
  Driver driver;
  platform::addTickHook(driveBlue, &driver);
  sleepMs(0);  // the first frame's inputs are set at a tick's end as every later frame's are
  std::vector<Tank> byDoor;
  for (int n = 1; n <= FRAMES; ++n) {
    runFrame(game);
    byDoor.push_back(game.blue);
  }
  platform::removeTickHook(driveBlue, &driver);
  for (const int code : {BLUE_KEYS.turnLeft, BLUE_KEYS.turnRight, BLUE_KEYS.accelerate,
                         BLUE_KEYS.brake, BLUE_KEYS.fire}) {
    platform::releaseCode(code);
  }

  ASSERT_EQ(byKeys.size(), byDoor.size());
  for (size_t i = 0; i < byKeys.size(); ++i) {
    EXPECT_EQ(byKeys[i].x, byDoor[i].x) << "frame " << i + 1;
    EXPECT_EQ(byKeys[i].y, byDoor[i].y) << "frame " << i + 1;
    EXPECT_EQ(byKeys[i].speed, byDoor[i].speed) << "frame " << i + 1;
    EXPECT_EQ(byKeys[i].heading, byDoor[i].heading) << "frame " << i + 1;
  }
  EXPECT_TRUE(std::any_of(byDoor.begin(), byDoor.end(), [](const Tank& t) {
    return t.speed > 0.0 && t.heading != BLUE_START_HEADING;
  })) << "blue drove and turned";
}
