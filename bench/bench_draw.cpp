// The platform core's hot paths against floors that move the same bytes with memset and memcpy:
// one arena frame of drawing, and the 24 -> 32 row conversion, the loaders' share of the work of
// every 24-bit picture. Read the results as the ratios printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_ratios.h"
#include "match/draw.h"
#include "platform/graphics.h"
#include "platform/screen_state.h"

namespace {

struct Spot {
  float x;
  float y;
};

// After the arena's tiles (from the match), the bird and the two tanks.
const Spot SPRITE_SPOTS[3] = {{304.0f, 224.0f}, {488.0f, 216.0f}, {104.0f, 216.0f}};

// A sprite with a see-through margin, as the tank canvases have.
Image* makeSprite(int side, uint32_t seed) {
  Image* image = createImage(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool margin = x < 8 || y < 8 || x >= side - 8 || y >= side - 8;
      imageRow(image, uint32_t(y))[x] =
          margin ? MASK_COLOR : 0xFF000000u | (seed * uint32_t(y) + uint32_t(x));
    }
  }
  return image;
}

struct Arena {
  Arena() {
    openScreen(640, 480, 32, 1, 0, 0);
    tile = makeSprite(32, 77);
    for (int i = 0; i < 3; ++i) sprites[i] = makeSprite(48, 13 + uint32_t(i));
  }
  ~Arena() {
    destroyImage(tile);
    for (Image* sprite : sprites) destroyImage(sprite);
  }
  Image* tile = nullptr;
  Image* sprites[3] = {};
};

void BM_ArenaFrame(benchmark::State& state) {
  Arena arena;
  for (auto _ : state) {
    lockScreen();
    clearScreen();
    for (const ArenaTile& spot : arenaTiles()) {
      drawImage(arena.tile, float(spot.x), float(spot.y), DRAW_OPAQUE);
    }
    for (int i = 0; i < 3; ++i) {
      drawImage(arena.sprites[i], SPRITE_SPOTS[i].x, SPRITE_SPOTS[i].y, DRAW_TRANSPARENT);
    }
    unlockScreen(-1, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ArenaFrame);

// The same bytes moved with the C library alone: the clear, then every row of every image copied
// to where the frame draws it (clipped as it is).
void BM_ArenaFloor(benchmark::State& state) {
  Arena arena;
  uint32_t* screen = platform::sharedScreen().pixels;
  auto copy = [screen](const Image* image, int left, int top) {
    const int columns = std::min<int>(int(image->width), 640 - left);
    const int rows = std::min<int>(int(image->height), 480 - top);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(screen + (top + y) * 640 + left, imageRow(image, uint32_t(y)),
                  size_t(columns) * 4);
    }
  };
  for (auto _ : state) {
    std::memset(screen, 0, 640 * 480 * 4);
    for (const ArenaTile& spot : arenaTiles()) copy(arena.tile, spot.x, spot.y);
    for (int i = 0; i < 3; ++i)
      copy(arena.sprites[i], int(SPRITE_SPOTS[i].x), int(SPRITE_SPOTS[i].y));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ArenaFloor);

// A JPEG scanline of 4096 pixels: one hot source row into the rows of a 4096 x 4096 picture, as
// the loader writes them, and the same row alone, hot in the cache.
constexpr int ROW_PIXELS = 4096;
constexpr int PICTURE_ROWS = 4096;

struct Rows {
  std::vector<uint8_t> source = std::vector<uint8_t>(size_t(ROW_PIXELS) * 3);
  std::vector<uint8_t> output = std::vector<uint8_t>(size_t(ROW_PIXELS) * 4);
  std::vector<uint8_t> picture;
  Rows(bool wholePicture) {
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 31 + 7);
    if (wholePicture) picture.assign(size_t(ROW_PIXELS) * 4 * PICTURE_ROWS, 1);
  }
};

void BM_Convert24To32Row(benchmark::State& state) {
  Rows rows(false);
  for (auto _ : state) {
    convertPixelRow(rows.source.data(), 24, rows.output.data(), 32, ROW_PIXELS, true);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ROW_PIXELS * 4);
}
BENCHMARK(BM_Convert24To32Row);

void BM_MemcpyRow(benchmark::State& state) {
  Rows rows(false);
  std::vector<uint8_t> wordsIn(rows.output.size(), 3);
  for (auto _ : state) {
    std::memcpy(rows.output.data(), wordsIn.data(), rows.output.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ROW_PIXELS * 4);
}
BENCHMARK(BM_MemcpyRow);

void BM_Convert24To32Picture(benchmark::State& state) {
  Rows rows(true);
  for (auto _ : state) {
    for (int y = 0; y < PICTURE_ROWS; ++y) {
      convertPixelRow(rows.source.data(), 24, rows.picture.data() + size_t(y) * ROW_PIXELS * 4, 32,
                      ROW_PIXELS, true);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Convert24To32Picture)->Unit(benchmark::kMillisecond);

void BM_MemcpyPicture(benchmark::State& state) {
  Rows rows(true);
  std::vector<uint8_t> wordsIn(rows.output.size(), 3);
  for (auto _ : state) {
    for (int y = 0; y < PICTURE_ROWS; ++y) {
      std::memcpy(rows.picture.data() + size_t(y) * ROW_PIXELS * 4, wordsIn.data(), wordsIn.size());
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond);

const bool ratiosAdded = benchratio::addRatios({
    {"arena frame / memset+memcpy floor", "BM_ArenaFrame", {"BM_ArenaFloor"}, 1.5},
    {"convertPixelRow 24->32, 4096-px row hot / memcpy of its output",
     "BM_Convert24To32Row",
     {"BM_MemcpyRow"},
     1.2},
    {"convertPixelRow 24->32 into a 4096x4096 picture / memcpy of its output",
     "BM_Convert24To32Picture",
     {"BM_MemcpyPicture"},
     1.2},
});

}  // namespace

int main(int argc, char** argv) {
  return benchratio::runWithRatios(argc, argv, benchratio::Clock::real,
                                   benchratio::Heaps::freshAndWarm)
             ? 0
             : 1;
}
