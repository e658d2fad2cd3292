// One frame of the game on the screen array, against a floor that moves the same bytes with
// memset and memcpy; and the pacing of 1000 frames on the real clock.
//
// It runs on the headless backend: while measuring the work, sleeping only moves the virtual
// clock, so a call of runFrame is the frame's work and nothing else; for the pacing the backend
// sleeps and reads the real clock, as the SDL backend does, without a window.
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
#include "match/game.h"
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

void onStart(void* context, const Game&) {
  static_cast<Counter*>(context)->starts.push_back(SteadyClock::now());
}
void onCompleted(void* context, const Game&) {
  ++static_cast<Counter*>(context)->completed;
}
void onEnded(void* context, const Game&, const Outcome&) {
  ++static_cast<Counter*>(context)->ended;
}

// The game as it stands in a busy frame: both tanks driving, all 26 shots in the open field.
struct BusyGame {
  Game game{};
  Counter counter;
  FrameObserver observer{&counter, onStart, onCompleted, onEnded};
  Tank green{}, blue{};
  Shot greenShots[SHOT_POOL_SIZE]{}, blueShots[SHOT_POOL_SIZE]{};

  BusyGame() {
    openScreen(640, 480, 32, 1, 0, 0);
    initGame(game);
    // The same pictures whatever the working directory holds.
    for (Image** image : {&game.birdImage, &game.borderTile, &game.shotImage, &game.innerTile}) {
      destroyImage(*image);
    }
    game.birdImage = patternImage(32, 32, 1);
    game.borderTile = patternImage(32, 32, 2);
    game.innerTile = patternImage(32, 32, 3);
    game.shotImage = patternImage(5, 5, 4);
    Image* sprites[] = {game.greenFrameA, game.greenFrameB, game.blueFrameA, game.blueFrameB};
    for (uint32_t k = 0; k < 4; ++k) {
      Image* sprite = patternImage(32, 32, 10 + k);
      drawImageOnto(sprites[k], sprite, 8.0f, 8.0f, DRAW_TRANSPARENT);
      destroyImage(sprite);
    }
    game.observer = &observer;
    resetMatch(game);
    game.green.speed = 3.0;
    game.blue.speed = 3.0;
    for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
      // Far from the tanks, the bird and the limits for a frame's step.
      game.greenShots[i] = Shot{60.0 + 40.0 * i, 100.0, 0, 1};
      game.blueShots[i] = Shot{60.0 + 40.0 * i, 380.0, 180, 1};
    }
    green = game.green;
    blue = game.blue;
    std::copy(std::begin(game.greenShots), std::end(game.greenShots), std::begin(greenShots));
    std::copy(std::begin(game.blueShots), std::end(game.blueShots), std::begin(blueShots));
    holdKeys({KEY_UP, KEY_R});
  }

  // Back to the busy state, keeping the animation counters running.
  void restore() {
    const uint8_t greenCounter = game.green.animCounter, blueCounter = game.blue.animCounter;
    game.green = green;
    game.blue = blue;
    game.green.animCounter = greenCounter;
    game.blue.animCounter = blueCounter;
    std::copy(std::begin(greenShots), std::end(greenShots), std::begin(game.greenShots));
    std::copy(std::begin(blueShots), std::end(blueShots), std::begin(game.blueShots));
  }
};

BusyGame& busyGame() {
  static BusyGame busy;
  return busy;
}

void BM_Frame(benchmark::State& state) {
  headless::useRealClock(false);
  BusyGame& busy = busyGame();
  const int before = busy.counter.completed;
  int64_t frames = 0;
  for (auto _ : state) {
    busy.restore();
    runFrame(busy.game);
    ++frames;
  }
  benchmark::DoNotOptimize(platform::sharedScreen().pixels[0]);
  if (busy.counter.ended != 0 || busy.counter.completed - before != frames) {
    state.SkipWithError("a frame did not run to its end");
  }
  busy.counter.starts.clear();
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
Game besetGame() {
  Game game = busyGame().game;  // the pictures are never looked at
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
  const Game game = besetGame();
  Mind mind = newMind(COLOUR_BLUE, LEVELS[LEVEL_HARD]);
  beginMatch(mind, game, 1);
  for (int frame = 0; frame < MEMORY_FRAMES; ++frame) rememberFrame(mind, game);
  // Each call decides afresh in the same situation: nothing it keeps between frames changes what
  // it has to weigh.
  for (auto _ : state) benchmark::DoNotOptimize(think(mind));
}

BENCHMARK(BM_Frame);
BENCHMARK(BM_Floor);
BENCHMARK(BM_OpponentDecision);

const bool ratiosAdded = benchratio::addRatios({
    {"frame work / memory floor", "BM_Frame", {"BM_Floor"}, 1.5},
    // 20 us a frame at the most, where a frame's work takes about 50 us.
    {"computer's decision / frame work", "BM_OpponentDecision", {"BM_Frame"}, 0.4},
});

// The real loop on the real clock: the period from one frame's start to the next.
void measurePacing(int frames) {
  headless::useRealClock(true);
  BusyGame& busy = busyGame();
  busy.restore();
  busy.game.green.speed = 0.0;  // an idle match: nothing may end it
  busy.game.blue.speed = 0.0;
  headless::setKeyScript({});
  for (Shot& shot : busy.game.greenShots) shot.active = 0;
  for (Shot& shot : busy.game.blueShots) shot.active = 0;
  busy.counter.starts.clear();
  for (int i = 0; i <= frames; ++i) runFrame(busy.game);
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
