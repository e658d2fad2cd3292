// One frame of the game on the screen array, against a floor that moves the same bytes with
// memset and memcpy; its parts (a step alone, a drawing alone, a copy of the state, and eight
// steps from a copy, as correcting a prediction costs); and the pacing of 1000 frames on the real
// clock.
//
// It runs on the headless backend: while measuring the work, sleeping only moves the virtual
// clock, so a tick of the frame driver is the frame's work and nothing else; for the pacing the
// backend sleeps and reads the real clock, as the SDL backend does, without a window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "bench_ratios.h"
#include "driver/driver.h"
#include "match/actions.h"
#include "match/draw.h"
#include "opponent/think.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/screen_state.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Held for as long as the benchmark runs, on the virtual clock.
void holdKeys(std::vector<int> keys) {
  headless::setKeyScript({{0.0, 1e300, std::move(keys)}});
}

// A picture with a pattern and some magenta, so that transparent drawing has work to skip.
Image* patternImage(int width, int height, uint32_t seed) {
  Image* image = createImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool mask = (x + y) % 7 == 0;
      imageRow(image, static_cast<uint32_t>(y))[x] =
          mask ? MASK_COLOR
               : 0xFF000000u | ((seed * 2654435761u ^ (x * 97u + y * 31u)) & 0xFFFFFFu);
    }
  }
  return image;
}

struct Counter {
  int completed = 0;
  int ended = 0;
  std::vector<SteadyClock::time_point> starts;
};

void onStart(void* context, const MatchState&) {
  static_cast<Counter*>(context)->starts.push_back(SteadyClock::now());
}
void onCompleted(void* context, const MatchState&, const StepResult&, int) {
  ++static_cast<Counter*>(context)->completed;
}
void onEnded(void* context, const MatchState&, const StepResult&) {
  ++static_cast<Counter*>(context)->ended;
}

void replace(Image*& image, Image* by) {
  destroyImage(image);
  image = by;
}

// The game as it stands in a busy frame: both tanks driving, all 26 shots in the open field.
struct BusyGame {
  Driver driver{};
  Counter counter;
  DriverWatch watch{&counter, nullptr, nullptr, nullptr, onStart, onCompleted, onEnded};
  MatchState busy{};

  BusyGame() {
    RunSetup setup;
    setup.watch = &watch;
    setup.sound = false;
    RunEnd end = RunEnd::ESC;
    startDriver(driver, setup, end);
    // The same pictures whatever the working directory holds.
    MatchAssets& assets = driver.assets;
    replace(assets.bird, patternImage(32, 32, 1));
    replace(assets.borderTile, patternImage(32, 32, 2));
    replace(assets.innerTile, patternImage(32, 32, 3));
    replace(assets.shot, patternImage(5, 5, 4));
    for (uint32_t k = 0; k < 4; ++k) {
      Image* sprite = patternImage(32, 32, 10 + k);
      drawImageOnto(assets.tankFrames[k / 2][k % 2], sprite, 8.0f, 8.0f, DRAW_TRANSPARENT);
      destroyImage(sprite);
    }
    busy = newMatchState();
    busy.matchBegins = false;
    busy.green.speed = 3.0;
    busy.blue.speed = 3.0;
    for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
      // Far from the tanks, the bird and the limits for a frame's step.
      busy.greenShots[i] = Shot{60.0 + 40.0 * i, 100.0, 0, 1};
      busy.blueShots[i] = Shot{60.0 + 40.0 * i, 380.0, 180, 1};
    }
    driver.state = busy;
    holdKeys({KEY_UP, KEY_R});
  }

  // Back to the busy state, keeping the animation counters running.
  void restore() {
    const uint8_t greenCounter = driver.state.green.animCounter;
    const uint8_t blueCounter = driver.state.blue.animCounter;
    driver.state = busy;
    driver.state.green.animCounter = greenCounter;
    driver.state.blue.animCounter = blueCounter;
  }
};

BusyGame& busyGame() {
  static BusyGame busy;
  return busy;
}

// Both tanks driving, as the busy frame's keys hold them.
TickInput busyInputs() {
  TickInput input{};
  input.tanks[COLOUR_GREEN].accelerate = true;
  input.tanks[COLOUR_BLUE].accelerate = true;
  return input;
}

void BM_Frame(benchmark::State& state) {
  headless::useRealClock(false);
  BusyGame& busy = busyGame();
  const int before = busy.counter.completed;
  int64_t frames = 0;
  RunEnd end = RunEnd::ESC;
  for (auto _ : state) {
    busy.restore();
    driveTick(busy.driver, end);
    ++frames;
  }
  benchmark::DoNotOptimize(platform::sharedScreen().pixels[0]);
  if (busy.counter.ended != 0 || busy.counter.completed - before != frames) {
    state.SkipWithError("a frame did not run to its end");
  }
  busy.counter.starts.clear();
}

// The step alone: the rules of one busy frame, no screen.
void BM_Step(benchmark::State& state) {
  const MatchState busy = busyGame().busy;
  const TickInput input = busyInputs();
  MatchState match = busy;
  for (auto _ : state) {
    match = busy;
    StepResult step = stepMatch(match, input);
    benchmark::DoNotOptimize(step);
    benchmark::DoNotOptimize(match);
  }
}

// The drawing alone: the busy frame's picture, both tanks turned, every shot.
void BM_Draw(benchmark::State& state) {
  BusyGame& busy = busyGame();
  MatchState match = busy.busy;
  const StepResult step = stepMatch(match, busyInputs());
  for (auto _ : state) {
    lockScreen();
    clearScreen();
    drawMatch(busy.driver.assets, match, step);
    drawFps(33);
    unlockScreen(-1, -1);
  }
  benchmark::DoNotOptimize(platform::sharedScreen().pixels[0]);
}

// A copy of the state, as a prediction keeps one for every tick it may have to go back to.
void BM_CopyState(benchmark::State& state) {
  const MatchState busy = busyGame().busy;
  MatchState copy{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(busy);
    copy = busy;
    benchmark::DoNotOptimize(copy);
  }
}

// Going back to a confirmed tick and stepping the eight ticks since again: the most a correction
// of a prediction steps.
void BM_EightStepsFromACopy(benchmark::State& state) {
  const MatchState busy = busyGame().busy;
  const TickInput input = busyInputs();
  for (auto _ : state) {
    MatchState match = busy;
    for (int k = 0; k < 8; ++k) {
      StepResult step = stepMatch(match, input);
      benchmark::DoNotOptimize(step);
    }
    benchmark::DoNotOptimize(match);
  }
}

// The same bytes moved without any of the game's logic: the clear, 300 tiles, the bird, two tank
// canvases, 26 shots, and the two turned pictures written once each.
void BM_Floor(benchmark::State& state) {
  std::vector<uint32_t> screen(640u * 480u);
  std::vector<uint32_t> tile(32u * 32u, 0x12345678u), canvas(48u * 48u, 0x23456789u);
  std::vector<uint32_t> frame(48u * 48u, 0x3456789Au), shot(5u * 5u, 0x456789ABu);
  auto copyBlock = [&screen](const uint32_t* source, int width, int height, int x, int y) {
    for (int row = 0; row < height; ++row) {
      std::memcpy(&screen[static_cast<size_t>(y + row) * 640 + x], source + row * width,
                  static_cast<size_t>(width) * 4);
    }
  };
  for (auto _ : state) {
    std::memset(screen.data(), 0, screen.size() * 4);
    for (int r = 0; r < 2; ++r) std::memcpy(canvas.data(), frame.data(), frame.size() * 4);
    for (const ArenaTile& spot : arenaTiles()) copyBlock(tile.data(), 32, 32, spot.x, spot.y);
    copyBlock(tile.data(), 32, 32, 304, 224);
    copyBlock(canvas.data(), 48, 48, 488, 216);
    copyBlock(canvas.data(), 48, 48, 104, 216);
    for (int i = 0; i < 26; ++i) copyBlock(shot.data(), 5, 5, 60 + 20 * i, 100 + 200 * (i % 2));
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}

// The computer's choice of one frame's inputs, as hard as it gets: blue is the computer, driving
// at green, which faces it from the other side of the arena; all 13 of green's shots fly by close
// to blue, near enough to be weighed on every way it could drive but passing it by, and all 13 of
// blue's own are in flight, so every threat is weighed to the horizon and every shot followed.
MatchState besetGame() {
  MatchState game = newMatchState();
  game.green = Tank{};
  game.blue = Tank{};
  game.green.x = 420.0;
  game.green.y = 200.0;
  game.green.heading = 90;
  game.green.speed = 1.5;
  game.blue.x = 104.0;
  game.blue.y = 150.0;
  game.blue.heading = 261;
  game.blue.speed = 3.0;
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    game.greenShots[i] =
        Shot{380.0 - 18.0 * i, i % 2 == 0 ? 110.0 - 2.0 * i : 240.0 + 2.0 * i, 90, 1};
    game.blueShots[i] = Shot{140.0 + 20.0 * i, 180.0 + 2.0 * i, 264, 1};
  }
  return game;
}

void BM_OpponentDecision(benchmark::State& state) {
  const MatchState game = besetGame();
  Mind mind = newMind(COLOUR_BLUE, LEVELS[LEVEL_HARD]);
  beginMatch(mind, game, 1);
  for (int frame = 0; frame < MEMORY_FRAMES; ++frame) rememberFrame(mind, game);
  // Each call decides afresh in the same situation: nothing it keeps between frames changes what
  // it has to weigh.
  for (auto _ : state) benchmark::DoNotOptimize(think(mind));
}

BENCHMARK(BM_Frame);
BENCHMARK(BM_Floor);
BENCHMARK(BM_Step);
BENCHMARK(BM_Draw);
BENCHMARK(BM_CopyState);
BENCHMARK(BM_EightStepsFromACopy);
BENCHMARK(BM_OpponentDecision);

const bool ratiosAdded = benchratio::addRatios({
    {"frame work / memory floor", "BM_Frame", {"BM_Floor"}, 1.5},
    {"step alone / frame work", "BM_Step", {"BM_Frame"}},
    {"drawing alone / frame work", "BM_Draw", {"BM_Frame"}},
    // Well under a microsecond, where a frame's work is some 40.
    {"copy of the state / frame work", "BM_CopyState", {"BM_Frame"}, 0.01},
    {"eight steps from a copy / frame work", "BM_EightStepsFromACopy", {"BM_Frame"}},
    // 20 us a frame at the most, where a frame's work takes about 50 us.
    {"computer's decision / frame work", "BM_OpponentDecision", {"BM_Frame"}, 0.4},
});

// The real loop on the real clock: the period from one frame's start to the next.
void measurePacing(int frames) {
  headless::useRealClock(true);
  BusyGame& busy = busyGame();
  busy.restore();
  busy.driver.state.green.speed = 0.0;  // an idle match: nothing may end it
  busy.driver.state.blue.speed = 0.0;
  headless::setKeyScript({});
  for (Shot& shot : busy.driver.state.greenShots) shot.active = 0;
  for (Shot& shot : busy.driver.state.blueShots) shot.active = 0;
  busy.counter.starts.clear();
  RunEnd end = RunEnd::ESC;
  for (int i = 0; i <= frames; ++i) driveTick(busy.driver, end);
  const std::vector<SteadyClock::time_point>& starts = busy.counter.starts;
  double total = 0.0, slowest = 0.0;
  for (size_t i = 1; i < starts.size(); ++i) {
    const double ms = std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count();
    total += ms;
    slowest = std::max(slowest, ms);
  }
  const double count = static_cast<double>(starts.size() - 1);
  std::printf("pacing over %d frames: mean period %.3f ms, slowest %.3f ms (budget %d ms)\n",
              static_cast<int>(count), total / count, slowest, FRAME_BUDGET_MS);
}

}  // namespace

int main(int argc, char** argv) {
  // --pacing_frames=N (default 1000; 0 leaves the pacing run out).
  int pacingFrames = 1000;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pacing_frames=", 16) == 0) {
      pacingFrames = std::atoi(argv[i] + 16);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!benchratio::runWithRatios(static_cast<int>(rest.size()), rest.data())) return 1;
  if (pacingFrames > 0) measurePacing(pacingFrames);
  return 0;
}
