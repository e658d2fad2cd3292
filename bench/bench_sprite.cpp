// Turning a tank's 48 x 48 frame into its canvas, against the floor of moving the same bytes with
// a plain row copy. Read the result as the ratio printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench_ratios.h"
#include "image_type/image.h"
#include "sprite/rotate.h"

namespace {

constexpr uint32_t SIDE = 48;
constexpr uint32_t PITCH = SIDE * 4;  // as createImage rounds a 48-pixel row

Image* makeImage(uint32_t seed) {
  auto* image = static_cast<Image*>(std::malloc(IMAGE_HEADER_SIZE + size_t{SIDE} * PITCH));
  initImageHeader(image, SIDE, SIDE, PITCH);
  for (uint32_t y = 0; y < SIDE; ++y) {
    for (uint32_t x = 0; x < SIDE; ++x) imageRow(image, y)[x] = 0xFF000000u | (seed * y + x);
  }
  return image;
}

struct Pair {
  Image* source = makeImage(7);
  Image* destination = makeImage(0);
  ~Pair() {
    std::free(source);
    std::free(destination);
  }
};

void BM_RowCopy48(benchmark::State& state) {
  Pair images;
  for (auto _ : state) {
    for (uint32_t y = 0; y < SIDE; ++y) {
      std::memcpy(imageRow(images.destination, y), imageRow(images.source, y), SIDE * 4);
    }
    benchmark::DoNotOptimize(images.destination);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowCopy48);

// The headings a turning tank passes through, so no single angle flatters the result.
void BM_RotateSprite48(benchmark::State& state) {
  Pair images;
  int32_t heading = 0;
  for (auto _ : state) {
    rotateSprite(images.destination, images.source, heading);
    heading = heading == 357 ? 0 : heading + 3;
    benchmark::DoNotOptimize(images.destination);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RotateSprite48);

const bool ratiosAdded = benchratio::addRatios({
    {"rotateSprite 48x48 / row copy 48x48", "BM_RotateSprite48", {"BM_RowCopy48"}},
});

}  // namespace

// On CPU time, as these figures have always been read.
int main(int argc, char** argv) {
  return benchratio::runWithRatios(argc, argv, benchratio::Clock::cpu) ? 0 : 1;
}
