// Turning a tank's 48 x 48 frame into its canvas, against the floor of moving the same bytes with
// a plain row copy. Read the result as the ratio printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench_ratios.h"
#include "image_type/image.h"
#include "sprite/rotate.h"
#include "support/image_blocks.h"

namespace {

constexpr uint32_t SIDE = 48;
constexpr uint32_t PITCH = SIDE * 4;  // as createImage rounds a 48-pixel row

testsupport::ImagePtr makeImage(uint32_t seed) {
  testsupport::ImagePtr image = testsupport::makeImageBlock(SIDE, SIDE, PITCH, 0);
  for (uint32_t y = 0; y < SIDE; ++y) {
    for (uint32_t x = 0; x < SIDE; ++x) imageRow(image.get(), y)[x] = 0xFF000000u | (seed * y + x);
  }
  return image;
}

struct Pair {
  testsupport::ImagePtr source = makeImage(7);
  testsupport::ImagePtr destination = makeImage(0);
};

void BM_RowCopy48(benchmark::State& state) {
  Pair images;
  for (auto _ : state) {
    for (uint32_t y = 0; y < SIDE; ++y) {
      std::memcpy(imageRow(images.destination.get(), y), imageRow(images.source.get(), y),
                  SIDE * 4);
    }
    benchmark::DoNotOptimize(images.destination.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowCopy48);

// The headings a turning tank passes through, so no single angle flatters the result.
void BM_RotateSprite48(benchmark::State& state) {
  Pair images;
  int32_t heading = 0;
  for (auto _ : state) {
    rotateSprite(images.destination.get(), images.source.get(), heading);
    heading = heading == 357 ? 0 : heading + 3;
    benchmark::DoNotOptimize(images.destination.get());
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
