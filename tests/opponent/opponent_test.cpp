// The computer player in process, on the headless backend: the rules it plays by are the match's
// to the last bit, its colour's keys and pad no longer reach the game while it plays, it plays
// through its five codes only and presses nothing once a match is over, and deciding a frame takes
// no memory from the heap.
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

#include "match/game.h"
#include "opponent/opponent.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"
#include "platform/screen_state.h"
#include "support/scripted_players.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own hooks, declared here: GCC ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();
constexpr int FRAME_MS = 30;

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
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, size_t) noexcept {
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

std::vector<int> colourCodes(const TankKeys& keys) {
  return {keys.turnLeft, keys.turnRight, keys.accelerate, keys.brake, keys.fire};
}

void feed(const platform::InputEvent& event) {
  std::lock_guard hold(platform::sharedScreen().mutex);
  platform::feedInput(event);
}

platform::InputEvent padButton(int pad, int button, bool down) {
  platform::InputEvent event{platform::InputEvent::PAD_BUTTON};
  event.pad = pad;
  event.control = button;
  event.down = down;
  return event;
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
  constexpr int FRAMES = 60;
  constexpr long MATCHES = 8;
  const auto play = [](long match) {
    Game game{};
    resetMatch(game);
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
  // Where blue is two seconds in: far apart from one match to the next.
  int apart = 0, pairs = 0;
  for (size_t a = 0; a < places.size(); ++a) {
    for (size_t b = a + 1; b < places.size(); ++b) {
      ++pairs;
      apart += std::hypot(places[a].x - places[b].x, places[a].y - places[b].y) > 40.0;
    }
  }
  EXPECT_GE(apart, pairs * 3 / 4) << "of " << pairs << " pairs of matches";
}

// The match on the headless backend, with nothing drawn: no picture is loaded.
class InProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::useActions(GAME_ACTIONS);
    openScreen(640, 480, 32, 1, 0, 0);
  }
  void TearDown() override {
    stopComputers(computers);
    headless::setKeyScript({});
    std::lock_guard hold(platform::sharedScreen().mutex);
    platform::releaseAllKeys();
  }

  // The script holds keys frame by frame: frame n (from 1) reads the keys of [30(n-1), 30n) from
  // the clock's reading now.
  void holdByFrame(const std::vector<std::vector<int>>& keysOfFrame) {
    std::vector<headless::KeySpan> spans;
    const double now = headless::clockMs();
    for (size_t n = 0; n < keysOfFrame.size(); ++n) {
      spans.push_back({now + FRAME_MS * n, now + FRAME_MS * (n + 1.0), keysOfFrame[n]});
    }
    headless::setKeyScript(std::move(spans));
  }

  Game game{};
  Computers computers{};
};

// The computer works out tanks and shots with the match's own numbers: driven by the same inputs,
// its picture of a tank and of its shots stays equal to the match's, bit for bit, walls and all.
TEST_F(InProcess, TheComputersRulesOfMotionAreTheMatchs) {
  resetMatch(game);
  place(game.green, 488.0, 100.0, 0);
  // Up into the top wall, right along it into the corner while firing, braking, then round to the
  // left through heading 0 firing every third frame: walls, the wrap and shots leaving the zone,
  // all in the top right, where nothing can end the match.
  std::vector<std::vector<int>> keys;
  std::vector<TankInputs> inputs;
  for (int n = 1; n <= 110; ++n) {
    TankInputs in{};
    in.accelerate = n <= 50 || n > 60;
    in.turnRight = n > 20 && n <= 50;
    in.fire = (n > 35 && n <= 50) || (n > 60 && n % 3 == 0);
    in.brake = n > 50 && n <= 60;
    in.turnLeft = n > 60 && n <= 100;
    // SPACE too: an unforeseen end of the match fails the test instead of waiting for ever.
    std::vector<int> held = {KEY_SPACE};
    if (in.accelerate) held.push_back(KEY_UP);
    if (in.turnLeft) held.push_back(KEY_LEFT);
    if (in.turnRight) held.push_back(KEY_RIGHT);
    if (in.brake) held.push_back(KEY_DOWN);
    if (in.fire) held.push_back(KEY_CTRL);
    keys.push_back(held);
    inputs.push_back(in);
  }
  holdByFrame(keys);

  TankSight tank{game.green.x, game.green.y, game.green.speed, game.green.heading};
  ShotSight shots[SHOT_POOL_SIZE] = {};
  bool walled = false;
  for (size_t n = 0; n < inputs.size(); ++n) {
    runFrame(game);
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
    const std::string frame = "frame " + std::to_string(n + 1);
    ASSERT_EQ(tank.x, game.green.x) << frame;
    ASSERT_EQ(tank.y, game.green.y) << frame;
    ASSERT_EQ(tank.speed, game.green.speed) << frame;
    ASSERT_EQ(tank.heading, game.green.heading) << frame;
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
      ASSERT_EQ(shots[i].active, game.greenShots[i].active == 1) << frame << ", slot " << i;
      if (!shots[i].active) continue;
      ASSERT_EQ(shots[i].x, game.greenShots[i].x) << frame << ", slot " << i;
      ASSERT_EQ(shots[i].y, game.greenShots[i].y) << frame << ", slot " << i;
      ASSERT_EQ(shots[i].heading, game.greenShots[i].heading) << frame << ", slot " << i;
    }
  }
  EXPECT_TRUE(walled) << "the way drove into a wall";
  EXPECT_GT(game.green.heading, 0);
  EXPECT_LT(game.green.heading, 90) << "the way turned through heading 0";
}

TEST_F(InProcess, TheComputersColourIgnoresItsKeysAndPad) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_NORMAL}));
  EXPECT_FALSE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD})) << "one computer a colour";
  // Blue's keys, and the second pad's D-pad and A, which blue's defaults bind.
  headless::setKey(BLUE_KEYS.accelerate, true);
  headless::setKey(BLUE_KEYS.fire, true);
  feed(padButton(1, platform::PAD_DPAD_LEFT, true));
  feed(padButton(1, platform::PAD_A, true));
  // Green's as well: they still play.
  headless::setKey(GREEN_KEYS.accelerate, true);
  feed(padButton(0, platform::PAD_DPAD_LEFT, true));
  for (const int code : colourCodes(BLUE_KEYS)) {
    EXPECT_EQ(keyState(code), 0) << "blue's code " << code << " reached the game";
  }
  EXPECT_EQ(keyState(GREEN_KEYS.accelerate), -1);
  EXPECT_EQ(keyState(GREEN_KEYS.turnLeft), -1);
  // ESC and SPACE stay the people's.
  headless::setKey(KEY_SPACE, true);
  EXPECT_EQ(keyState(KEY_SPACE), -1);
  headless::setKey(KEY_SPACE, false);

  // Once the computer stops, the keys and the pad held all along play blue again.
  stopComputers(computers);
  EXPECT_EQ(keyState(BLUE_KEYS.accelerate), -1);
  EXPECT_EQ(keyState(BLUE_KEYS.fire), -1);
  EXPECT_EQ(keyState(BLUE_KEYS.turnLeft), -1);
  feed(padButton(1, platform::PAD_DPAD_LEFT, false));
  feed(padButton(1, platform::PAD_A, false));
  feed(padButton(0, platform::PAD_DPAD_LEFT, false));
}

// What the test sees of the match while the computers play: it hands every frame on to them and
// looks at blue's codes at the end of every tick.
struct Watch {
  explicit Watch(Computers* playing) : computers(playing) {}
  Computers* computers;
  int frames = 0;
  int matchesEnded = 0;
  bool onResultScreen = false;
  int resultTicks = 0;
  int codesDownOnResultScreen = 0;
  std::vector<Tank> firstFrames;  // blue after the first frame of every match
  int firstFrameShots = 0;        // blue's shots in flight after those frames
  const char* lastOutcome = nullptr;
  int birdLosses = 0;  // blue's
  bool firstFrame = true;
};

void watchStart(void* context, const Game& game) {
  Watch& watch = *static_cast<Watch*>(context);
  computersSeeFrameStart(*watch.computers, game);
  watch.onResultScreen = false;
}
void watchCompleted(void* context, const Game& game) {
  Watch& watch = *static_cast<Watch*>(context);
  computersSeeFrameEnd(*watch.computers, game);
  ++watch.frames;
  if (watch.firstFrame) {
    watch.firstFrames.push_back(game.blue);
    for (const Shot& shot : game.blueShots) watch.firstFrameShots += shot.active;
  }
  watch.firstFrame = false;
}
void watchEnded(void* context, const Game& game, const Outcome& outcome) {
  Watch& watch = *static_cast<Watch*>(context);
  watch.lastOutcome = outcome.message;
  // By the words: the same text may lie at another address in another file.
  const std::string message = outcome.message;
  watch.birdLosses += message == BLUE_SHOT_BIRD.message || message == BLUE_OVER_BIRD.message;
  computersSeeMatchEnd(*watch.computers, game);
  ++watch.matchesEnded;
  watch.onResultScreen = true;
  watch.firstFrame = true;
}
// Added after the computer's hook, so it runs after it, before the door applies what was set: the
// codes as they stood in the tick that ends.
void watchTick(void* context, long) {
  Watch& watch = *static_cast<Watch*>(context);
  if (!watch.onResultScreen) return;
  ++watch.resultTicks;
  std::lock_guard hold(platform::sharedScreen().mutex);
  for (const int code : colourCodes(BLUE_KEYS)) {
    watch.codesDownOnResultScreen += platform::sharedScreen().keyDown[code] ? 1 : 0;
  }
}

TEST_F(InProcess, ItPlaysItsColourAndPressesNothingOnTheResultScreen) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  Watch watch(&computers);
  const FrameObserver observer{&watch, watchStart, watchCompleted, watchEnded};
  ASSERT_TRUE(platform::addTickHook(watchTick, &watch));
  game.observer = &observer;
  resetMatch(game);
  // Green stands still; nobody presses SPACE for the first 60 s, then it is held.
  headless::setKeyScript({{headless::clockMs() + 60000.0, FOREVER, {KEY_SPACE}}});
  bool blueDrove = false;
  while (watch.matchesEnded < 1 && watch.frames < 1000) {
    runFrame(game);
    blueDrove = blueDrove || game.blue.speed > 0.0;
  }
  platform::removeTickHook(watchTick, &watch);
  EXPECT_TRUE(blueDrove);
  ASSERT_EQ(watch.matchesEnded, 1) << "blue did not win against a tank that stands still";
  // The result screen waited for SPACE, tick after tick, with none of blue's codes down.
  EXPECT_GT(watch.resultTicks, 100);
  EXPECT_EQ(watch.codesDownOnResultScreen, 0);
  EXPECT_FALSE(platform::inputBehindDoor().claimed[KEY_SPACE]);
  EXPECT_FALSE(platform::inputBehindDoor().claimed[KEY_ESC]);
}

// With SPACE held all along, each new match begins within the tick the last one ended in, before
// any tick hook could set anything: what the computer pressed in the last frame must not carry
// over, or it would drive, turn or fire (at the bird, from the start) in the first frame.
TEST_F(InProcess, ANewMatchBeginsWithTheComputersCodesUp) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  Watch watch(&computers);
  const FrameObserver observer{&watch, watchStart, watchCompleted, watchEnded};
  game.observer = &observer;
  resetMatch(game);
  // Green drives straight at the bird: each match ends while blue is still on its way somewhere.
  headless::setKeyScript({{0.0, FOREVER, {KEY_SPACE, KEY_UP}}});
  while (watch.firstFrames.size() < 6 && watch.frames < 5000) runFrame(game);
  ASSERT_EQ(watch.matchesEnded, 5);
  ASSERT_EQ(watch.firstFrames.size(), 6u);
  for (const Tank& blue : watch.firstFrames) {
    EXPECT_EQ(blue.x, BLUE_START_X);
    EXPECT_EQ(blue.speed, 0.0);
    EXPECT_EQ(blue.heading, BLUE_START_HEADING);
  }
  EXPECT_EQ(watch.firstFrameShots, 0);
}

// --- How it plays, in set pieces: the computer plays blue from a place the piece sets, green
// stands or coasts, no key is pressed, and SPACE is held so that a match's end goes on at once.

class SetPiece : public InProcess {
 protected:
  void SetUp() override {
    resetMatch(game);
    game.observer = &observer;
    headless::setKeyScript({{headless::clockMs(), FOREVER, {KEY_SPACE}}});
  }
  // One frame; how many shots blue fired in it.
  int frame() {
    bool before[SHOT_POOL_SIZE];
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) before[i] = game.blueShots[i].active == 1;
    const int ended = watch.matchesEnded;
    runFrame(game);
    int fired = 0;
    for (int i = 0; i < SHOT_POOL_SIZE && watch.matchesEnded == ended; ++i) {
      fired += !before[i] && game.blueShots[i].active == 1;
    }
    return fired;
  }

  Watch watch{&computers};
  FrameObserver observer{&watch, watchStart, watchCompleted, watchEnded};
};

// It aims where a moving tank will be: green coasts along the top at top speed, far from blue,
// and the first of blue's shots meets it, or the second.
TEST_F(SetPiece, ItLeadsAMovingTank) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  place(game.green, 520.0, 40.0, 90, 3.0);
  place(game.blue, 300.0, 380.0, 0);
  int fired = 0;
  for (int n = 0; n < 150 && watch.matchesEnded == 0; ++n) fired += frame();
  ASSERT_EQ(watch.matchesEnded, 1);
  EXPECT_STREQ(watch.lastOutcome, BLUE_SHOT_GREEN.message);
  EXPECT_LE(fired, 2) << "shots that missed a tank coasting straight on";
}

// Green stands behind the bird, as at the start of every match: blue drives out of that line
// before it fires, and none of its shots in ten matches would ever have met the bird.
TEST_F(SetPiece, ItNeverFiresWithTheBirdInTheWay) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  int fired = 0;
  for (int n = 0; n < 20000 && watch.matchesEnded < 10; ++n) {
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
  EXPECT_EQ(watch.matchesEnded, 10);
  EXPECT_EQ(watch.birdLosses, 0);
  EXPECT_GE(fired, 10) << "a shot in every match";
}

// A shot aimed where blue is going, seen in time. The piece is played once without it, which is
// where blue would drive if it took no notice of shots; the shot is then aimed to meet blue there
// 20 frames on, coming level from the side, and blue gets out of its way.
TEST_F(SetPiece, ItGetsOutOfTheWayOfAShot) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  constexpr int MEETS_AT = 20;
  const auto setUpPiece = [this] {
    resetMatch(game);
    place(game.green, 496.0, 380.0, 180);  // facing away, standing
    place(game.blue, 150.0, 150.0, 0, 3.0);
  };
  setUpPiece();
  for (int n = 0; n < MEETS_AT; ++n) frame();
  ASSERT_EQ(watch.matchesEnded, 0);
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

  stopComputers(computers);
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_HARD}));
  watch.matchesEnded = 0;
  setUpPiece();
  game.greenShots[0] = Shot{shot.x, shot.y, heading, 1};
  for (int n = 0; n < 2 * MEETS_AT && watch.matchesEnded == 0; ++n) frame();
  EXPECT_FALSE(watch.matchesEnded > 0 && std::string(watch.lastOutcome) == GREEN_SHOT_BLUE.message)
      << "blue did not get out of the way";
  EXPECT_EQ(game.greenShots[0].active, 0) << "the shot has flown by";
}

// Driven into the left wall at top speed, it does not stay pressed against it.
TEST_F(SetPiece, ItDoesNotStayPressedAgainstAWall) {
  ASSERT_TRUE(startComputer(computers, {COLOUR_BLUE, LEVEL_NORMAL}));
  place(game.blue, 30.0, 120.0, 90, 3.0);
  int pressed = 0;
  bool left = false;
  for (int n = 0; n < 200 && watch.matchesEnded == 0 && !left; ++n) {
    frame();
    pressed += game.blue.x == TANK_X_MIN && game.blue.speed > 0.0;
    left = game.blue.x > TANK_X_MIN + 40.0;
  }
  EXPECT_LE(pressed, 15);
  EXPECT_TRUE(left || watch.matchesEnded > 0) << "blue stayed at the wall";
}

// Deciding a frame takes nothing from the heap: its memory of frames is a fixed ring.
TEST_F(InProcess, DecidingAFrameAllocatesNothing) {
  resetMatch(game);
  // Green drives round and fires, and each match that ends gives way to the next at once.
  headless::setKeyScript({{0.0, FOREVER, {KEY_UP, KEY_LEFT, KEY_CTRL, KEY_SPACE}}});
  Mind mind = newMind(COLOUR_BLUE, LEVELS[LEVEL_EASY]);
  beginMatch(mind, game, 1);
  long during = 0;
  for (int frame = 0; frame < 300; ++frame) {
    runFrame(game);
    const long before = allocations.load();
    rememberFrame(mind, game);
    think(mind);  // its inputs go nowhere: blue stands still
    during += allocations.load() - before;
  }
  EXPECT_EQ(during, 0);
}

}  // namespace
