// The computer player in process: the rules it plays by are the match's to the last bit, it fills
// its own colour's part of a tick's inputs and nothing else, presses nothing in a match's first
// frame nor on the result screen, and deciding a frame takes no memory from the heap. The set
// pieces step the match itself; what the frame driver does around the computer runs on the
// headless backend.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "match/actions.h"
#include "opponent/opponent.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/screen_state.h"
#include "support/scripted_players.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own hooks, declared here: GCC ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// --- Counting what the heap hands out -----------------------------------------------------------

std::atomic<long> allocations{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns malloc and operator new; it tells of every block it gives.
void countMalloc(const volatile void*, size_t) {
  allocations.fetch_add(1, std::memory_order_relaxed);
}
void ignoreFree(const volatile void*) {}
[[maybe_unused]] const bool hooked =
    __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree) != 0;
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Kept out of line: inlined, GCC sees free() given a block from operator new and warns of a
// mismatch, not knowing that this operator new takes its blocks from malloc.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept {
  std::free(block);
}
#endif

namespace {

// A tank set down somewhere by a test, at a heading and a speed.
void place(Tank& tank, double x, double y, int32_t heading, double speed = 0.0) {
  tank.x = x;
  tank.y = y;
  tank.heading = heading;
  tank.speed = speed;
}

TEST(ComputerChoice, NamesAColourAndALevel) {
  struct Case {
    const char* text;
    bool known;
    TankColour colour;
    LevelIndex level;
  };
  const Case cases[] = {
      {"blue", true, COLOUR_BLUE, LEVEL_NORMAL},
      {"green", true, COLOUR_GREEN, LEVEL_NORMAL},
      {"blue:easy", true, COLOUR_BLUE, LEVEL_EASY},
      {"green:normal", true, COLOUR_GREEN, LEVEL_NORMAL},
      {"green:hard", true, COLOUR_GREEN, LEVEL_HARD},
      {"", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"red", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"Blue", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"blue:", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"blue:medium", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"blue:hard:easy", false, COLOUR_GREEN, LEVEL_NORMAL},
      {"bluegreen", false, COLOUR_GREEN, LEVEL_NORMAL},
      {":hard", false, COLOUR_GREEN, LEVEL_NORMAL},
  };
  for (const Case& c : cases) {
    ComputerChoice choice{COLOUR_GREEN, LEVEL_NORMAL};
    EXPECT_EQ(parseComputerChoice(c.text, choice), c.known) << "'" << c.text << "'";
    EXPECT_EQ(choice.colour, c.colour) << "'" << c.text << "'";
    EXPECT_EQ(choice.level, c.level) << "'" << c.text << "'";
  }
}

TEST(ComputerLevels, DifferInDelayAimAndEagernessOnly) {
  // The fields of a level are all there is; and a harder level is quicker, surer and readier.
  for (int l = 1; l < LEVEL_COUNT; ++l) {
    EXPECT_LT(LEVELS[l].reactionFrames, LEVELS[l - 1].reactionFrames) << LEVELS[l].name;
    EXPECT_LT(LEVELS[l].aimError, LEVELS[l - 1].aimError) << LEVELS[l].name;
    EXPECT_GT(LEVELS[l].eagerness, LEVELS[l - 1].eagerness) << LEVELS[l].name;
  }
  EXPECT_EQ(LEVELS[LEVEL_HARD].reactionFrames, 2);
  EXPECT_EQ(LEVELS[LEVEL_NORMAL].reactionFrames, 6);
  EXPECT_EQ(LEVELS[LEVEL_EASY].reactionFrames, 12);
  EXPECT_LE(LEVELS[LEVEL_EASY].reactionFrames, LONGEST_REACTION);
}

// How it goes about a match comes from the match's dice: the same number of the match in the run
// gives the same match, to the last bit, and other numbers other matches, from the first seconds
// on. Hard plays blue against a green that stands, on the match's rules in this process.
TEST(ComputerManner, EachMatchIsItsOwnAndTheSameOnEveryRun) {
  constexpr int FRAMES = 100;
  constexpr long MATCHES = 8;
  const auto play = [](long match) {
    MatchState game = newMatchState();
    Mind mind = newMind(COLOUR_BLUE, LEVELS[LEVEL_HARD]);
    beginMatch(mind, game, match);
    std::vector<TankInputs> pressed = {TankInputs{}};
    for (int frame = 1; frame < FRAMES; ++frame) {
      if (scripted::stepFrame(game, TankInputs{}, pressed.back()) != nullptr) break;
      rememberFrame(mind, game);
      pressed.push_back(think(mind));
    }
    return std::make_pair(scripted::keyWordsOf(pressed), game.blue);
  };
  std::vector<Tank> places;
  for (long match = 1; match <= MATCHES; ++match) {
    const auto first = play(match);
    const auto again = play(match);
    EXPECT_EQ(first.first, again.first) << "match " << match;
    places.push_back(first.second);
  }
  // Where blue is three seconds in, past the longest wait at the start: far apart from one match
  // to the next.
  int apart = 0, pairs = 0;
  for (size_t a = 0; a < places.size(); ++a) {
    for (size_t b = a + 1; b < places.size(); ++b) {
      ++pairs;
      apart += std::hypot(places[a].x - places[b].x, places[a].y - places[b].y) > 40.0;
    }
  }
  EXPECT_GE(apart, pairs * 3 / 4) << "of " << pairs << " pairs of matches";
}

// The match stepped in process as the frame driver steps it, the computers filling their colours'
// part of each frame's inputs; a match that ends gives way to the next at once, as with SPACE held.
class InProcess : public ::testing::Test {
 protected:
  // One frame, green playing `green`; how many shots blue fired in it.
  int frame(const TankInputs& green = TankInputs{}) {
    bool before[SHOT_POOL_SIZE];
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) before[i] = game.blueShots[i].active == 1;
    TickInput input{};
    input.tanks[COLOUR_GREEN] = green;
    computersPlay(computers, game, input);
    lastInputs = input;
    const StepResult step = stepMatch(game, input);
    if (step.outcome != OUTCOME_NONE) {
      computersSeeMatchEnd(computers);
      const Outcome& outcome = outcomeOf(step.outcome);
      lastOutcome = outcome.message;
      birdLosses +=
          step.outcome == OUTCOME_BLUE_SHOT_BIRD || step.outcome == OUTCOME_BLUE_OVER_BIRD;
      ++matchesEnded;
      TickInput space{};
      space.space = true;
      stepMatch(game, space);
      return 0;
    }
    computersSeeFrame(computers, game);
    int fired = 0;
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) fired += !before[i] && game.blueShots[i].active == 1;
    return fired;
  }

  MatchState game = newMatchState();
  Computers computers{};
  TickInput lastInputs{};
  int matchesEnded = 0;
  const char* lastOutcome = nullptr;
  int birdLosses = 0;  // blue's
};

// The computer works out tanks and shots with the match's own numbers: driven by the same inputs,
// its picture of a tank and of its shots stays equal to the match's, bit for bit, walls and all.
TEST_F(InProcess, TheComputersRulesOfMotionAreTheMatchs) {
  place(game.green, 488.0, 100.0, 0);
  // Up into the top wall, right along it into the corner while firing, braking, then round to the
  // left through heading 0 firing every third frame: walls, the wrap and shots leaving the zone,
  // all in the top right, where nothing can end the match.
  std::vector<TankInputs> inputs;
  for (int n = 1; n <= 110; ++n) {
    TankInputs in{};
    in.accelerate = n <= 50 || n > 60;
    in.turnRight = n > 20 && n <= 50;
    in.fire = (n > 35 && n <= 50) || (n > 60 && n % 3 == 0);
    in.brake = n > 50 && n <= 60;
    in.turnLeft = n > 60 && n <= 100;
    inputs.push_back(in);
  }

  TankSight tank{game.green.x, game.green.y, game.green.speed, game.green.heading};
  ShotSight shots[SHOT_POOL_SIZE] = {};
  bool walled = false;
  for (size_t n = 0; n < inputs.size(); ++n) {
    frame(inputs[n]);
    ASSERT_EQ(matchesEnded, 0);
    steerSight(tank, inputs[n]);
    if (inputs[n].fire) {
      for (ShotSight& shot : shots) {
        if (shot.active) continue;
        shot = spawnShot(tank);
        break;
      }
    }
    walled = moveSight(tank) || walled;
    for (ShotSight& shot : shots) {
      if (shot.active) stepShot(shot);
    }
    const std::string frameName = "frame " + std::to_string(n + 1);
    ASSERT_EQ(tank.x, game.green.x) << frameName;
    ASSERT_EQ(tank.y, game.green.y) << frameName;
    ASSERT_EQ(tank.speed, game.green.speed) << frameName;
    ASSERT_EQ(tank.heading, game.green.heading) << frameName;
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
      ASSERT_EQ(shots[i].active, game.greenShots[i].active == 1) << frameName << ", slot " << i;
      if (!shots[i].active) continue;
      ASSERT_EQ(shots[i].x, game.greenShots[i].x) << frameName << ", slot " << i;
      ASSERT_EQ(shots[i].y, game.greenShots[i].y) << frameName << ", slot " << i;
      ASSERT_EQ(shots[i].heading, game.greenShots[i].heading) << frameName << ", slot " << i;
    }
  }
  EXPECT_TRUE(walled) << "the way drove into a wall";
  EXPECT_GT(game.green.heading, 0);
  EXPECT_LT(game.green.heading, 90) << "the way turned through heading 0";
}

bool sameInputs(const TankInputs& a, const TankInputs& b) {
  return a.turnLeft == b.turnLeft && a.turnRight == b.turnRight && a.accelerate == b.accelerate &&
         a.brake == b.brake && a.fire == b.fire;
}

// It fills its own colour's part of the inputs, whatever the devices held there, and leaves the
// other colour's and the game's own keys alone; in the first frame of a match it only looks.
TEST_F(InProcess, ItFillsItsColourOnlyAndLooksFirst) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  EXPECT_FALSE(startComputer(computers, {COLOUR_BLUE, LEVEL_EASY})) << "one computer a colour";
  EXPECT_TRUE(computerPlays(computers, COLOUR_BLUE));
  EXPECT_FALSE(computerPlays(computers, COLOUR_GREEN));
  const TankInputs everything{true, true, true, true, true};
  bool blueActed = false;
  for (int n = 1; n <= 200 && matchesEnded == 0; ++n) {
    TickInput input{};
    input.tanks[COLOUR_GREEN] = TankInputs{false, true, false, false, false};
    input.tanks[COLOUR_BLUE] = everything;
    input.esc = n == 7;
    input.space = true;
    computersPlay(computers, game, input);
    EXPECT_TRUE(
        sameInputs(input.tanks[COLOUR_GREEN], TankInputs{false, true, false, false, false}));
    EXPECT_EQ(input.esc, n == 7);
    EXPECT_TRUE(input.space);
    if (n == 1) {
      EXPECT_TRUE(sameInputs(input.tanks[COLOUR_BLUE], TankInputs{})) << "first frame";
    }
    blueActed = blueActed || !sameInputs(input.tanks[COLOUR_BLUE], TankInputs{});
    EXPECT_FALSE(sameInputs(input.tanks[COLOUR_BLUE], everything));
    if (stepMatch(game, input).outcome != OUTCOME_NONE) ++matchesEnded;
    computersSeeFrame(computers, game);
  }
  EXPECT_TRUE(blueActed);
}

// Each new match begins with the computer looking, not pressing: what it pressed in the last frame
// of a match does not carry over into the first of the next, where it would drive, turn or fire
// (at the bird, from the start).
TEST_F(InProcess, ANewMatchBeginsWithTheComputerLooking) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  // Green drives straight at the bird: each match ends while blue is still on its way somewhere.
  int firstFrames = 0;
  bool first = true;
  for (int n = 0; n < 5000 && firstFrames < 6; ++n) {
    const int ended = matchesEnded;
    frame(TankInputs{false, false, true, false, false});
    if (first && matchesEnded == ended) {
      ++firstFrames;
      EXPECT_TRUE(sameInputs(lastInputs.tanks[COLOUR_BLUE], TankInputs{}));
      EXPECT_EQ(game.blue.x, BLUE_START_X);
      EXPECT_EQ(game.blue.speed, 0.0);
      EXPECT_EQ(game.blue.heading, BLUE_START_HEADING);
    }
    first = matchesEnded != ended;
  }
  EXPECT_EQ(matchesEnded, 5);
  EXPECT_EQ(firstFrames, 6);
}

// --- How it plays, in set pieces: the computer plays blue from a place the piece sets, green
// stands or coasts, and a match's end goes on at once.

using SetPiece = InProcess;

// It aims where a moving tank will be: green coasts along the top at top speed, far from blue,
// and the first of blue's shots meets it, or the second.
TEST_F(SetPiece, ItLeadsAMovingTank) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  place(game.green, 520.0, 40.0, 90, 3.0);
  place(game.blue, 300.0, 380.0, 0);
  int fired = 0;
  for (int n = 0; n < 150 && matchesEnded == 0; ++n) fired += frame();
  ASSERT_EQ(matchesEnded, 1);
  EXPECT_STREQ(lastOutcome, BLUE_SHOT_GREEN.message);
  EXPECT_LE(fired, 2) << "shots that missed a tank coasting straight on";
}

// Green stands behind the bird, as at the start of every match: blue drives out of that line
// before it fires, and none of its shots in ten matches would ever have met the bird.
TEST_F(SetPiece, ItNeverFiresWithTheBirdInTheWay) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  int fired = 0;
  for (int n = 0; n < 20000 && matchesEnded < 10; ++n) {
    if (frame() == 0) continue;
    for (const Shot& shot : game.blueShots) {
      if (shot.active != 1) continue;
      ShotSight flying{shot.x, shot.y, shot.heading, true};
      do {
        ASSERT_FALSE(shotMeetsBird(flying.x, flying.y, 0.0))
            << "a shot from (" << game.blue.x << ", " << game.blue.y << ") at heading "
            << shot.heading;
      } while (stepShot(flying));
      ++fired;
    }
  }
  EXPECT_EQ(matchesEnded, 10);
  EXPECT_EQ(birdLosses, 0);
  EXPECT_GE(fired, 10) << "a shot in every match";
}

// A shot aimed where blue is going, seen in time. The piece is played once without it, which is
// where blue would drive if it took no notice of shots; the shot is then aimed to meet blue there
// 20 frames on, coming level from the side, and blue gets out of its way.
TEST_F(SetPiece, ItGetsOutOfTheWayOfAShot) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  constexpr int MEETS_AT = 20;
  const auto setUpPiece = [this] {
    game = newMatchState();
    place(game.green, 496.0, 380.0, 180);  // facing away, standing
    place(game.blue, 150.0, 150.0, 0, 3.0);
  };
  setUpPiece();
  for (int n = 0; n < MEETS_AT; ++n) frame();
  ASSERT_EQ(matchesEnded, 0);
  const double meetX = game.blue.x + 24.0 - 2.5, meetY = game.blue.y + 24.0 - 2.5;
  // Backwards from the meeting point along heading 90 or 270, whichever side has the room.
  const int32_t heading = meetX < 300.0 ? 90 : 270;
  ShotSight shot{meetX, meetY, heading, true};
  for (int k = 0; k < MEETS_AT; ++k) {
    shot.x += sinOfHeading(heading) * SHOT_SPEED;
    shot.y += cosOfHeading(heading) * SHOT_SPEED;
  }
  ASSERT_GT(shot.x, SHOT_X_MIN);
  ASSERT_LT(shot.x, SHOT_X_MAX);

  computers = Computers{};
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  setUpPiece();
  game.greenShots[0] = Shot{shot.x, shot.y, heading, 1};
  for (int n = 0; n < 2 * MEETS_AT && matchesEnded == 0; ++n) frame();
  EXPECT_FALSE(matchesEnded > 0 && std::string(lastOutcome) == GREEN_SHOT_BLUE.message)
      << "blue did not get out of the way";
  EXPECT_EQ(game.greenShots[0].active, 0) << "the shot has flown by";
}

// Driven into the left wall at top speed, it does not stay pressed against it.
TEST_F(SetPiece, ItDoesNotStayPressedAgainstAWall) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_NORMAL}));
  place(game.blue, 30.0, 120.0, 90, 3.0);
  int pressed = 0;
  bool left = false;
  for (int n = 0; n < 200 && matchesEnded == 0 && !left; ++n) {
    frame();
    pressed += game.blue.x == TANK_X_MIN && game.blue.speed > 0.0;
    left = game.blue.x > TANK_X_MIN + 40.0;
  }
  EXPECT_LE(pressed, 15);
  EXPECT_TRUE(left || matchesEnded > 0) << "blue stayed at the wall";
}

// Deciding a frame takes nothing from the heap: its memory of frames is a fixed ring.
TEST_F(InProcess, DecidingAFrameAllocatesNothing) {
  // Green drives round and fires, and each match that ends gives way to the next at once.
  Mind mind = newMind(COLOUR_BLUE, LEVELS[LEVEL_EASY]);
  beginMatch(mind, game, 1);
  long during = 0;
  for (int n = 0; n < 300; ++n) {
    frame(TankInputs{true, false, true, false, true});
    const long before = allocations.load();
    rememberFrame(mind, game);
    think(mind);  // its inputs go nowhere: blue stands still
    during += allocations.load() - before;
  }
  EXPECT_EQ(during, 0);
}

// --- Around the computer, the frame driver on the headless backend

struct DriverWatchCount {
  Computers* computers;
  bool onResultScreen = false;
  int resultTicks = 0;
  int blueDownOnResultScreen = 0;
  int matchesEnded = 0;
  bool blueDrove = false;
};

void countInputs(void* context, long, TickInput& input) {
  auto& count = *static_cast<DriverWatchCount*>(context);
  if (!count.onResultScreen) return;
  ++count.resultTicks;
  const TankInputs& blue = input.tanks[COLOUR_BLUE];
  count.blueDownOnResultScreen +=
      blue.turnLeft + blue.turnRight + blue.accelerate + blue.brake + blue.fire;
}
void countStart(void* context, const MatchState&) {
  static_cast<DriverWatchCount*>(context)->onResultScreen = false;
}
void countFrame(void* context, const MatchState& state, const StepResult&, int) {
  auto& count = *static_cast<DriverWatchCount*>(context);
  count.blueDrove = count.blueDrove || state.blue.speed > 0.0;
}
void countEnd(void* context, const MatchState&, const StepResult&) {
  auto& count = *static_cast<DriverWatchCount*>(context);
  ++count.matchesEnded;
  count.onResultScreen = true;
}

// The driver asks the computer for its colour in every frame and never on the result screen,
// where the people decide; the keys held there of blue's do nothing either.
TEST(ComputerInTheDriver, PlaysItsColourAndPressesNothingOnTheResultScreen) {
  Computers computers{};
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  DriverWatchCount count{&computers};
  const DriverWatch watch{&count, nullptr, countInputs, nullptr, countStart, countFrame, countEnd};
  RunSetup setup;
  setup.computers = &computers;
  setup.watch = &watch;
  setup.sound = false;
  // Green stands still; blue's keys are held; nobody presses SPACE for 60 s, then ESC.
  const double now = headless::clockMs();
  headless::setKeyScript({{now, now + 60000.0, {BLUE_KEYS.accelerate, BLUE_KEYS.fire}},
                          {now + 60000.0, std::numeric_limits<double>::infinity(), {KEY_ESC}}});
  Driver driver;
  RunEnd end = RunEnd::ESC;
  ASSERT_TRUE(startDriver(driver, setup, end));
  while (driveTick(driver, end)) {
  }
  stopDriver(driver);
  headless::setKeyScript({});
  EXPECT_EQ(end, RunEnd::ESC);
  EXPECT_TRUE(count.blueDrove);
  ASSERT_EQ(count.matchesEnded, 1) << "blue did not win against a tank that stands still";
  // The result screen waited for SPACE, tick after tick, with none of blue's actions down.
  EXPECT_GT(count.resultTicks, 100);
  EXPECT_EQ(count.blueDownOnResultScreen, 0);
}

}  // namespace
