// Loading 4096 x 4096 BMP files, 24-bit and 8-bit, with loadImage against SDL (SDL_LoadBMP, then
// the conversion to ARGB8888 words that our images hold) and stb_image (four channels). Each
// includes making and releasing its output; ours is first checked to give SDL's pixels. The files
// are written once into a temporary folder.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratios.h"
#include "image/load.h"
#include "platform/graphics.h"
#include "support/bmp_writer.h"
#include "support/files.h"

namespace {

constexpr int32_t SIDE = 4096;

// A picture with some structure (gradients and a pattern), so no decoder meets only zeros. The
// pattern is laid out by file row, bottom row first.
std::vector<uint8_t> makeBmp(int bits) {
  // A sample is a 32-bit value at either depth: a palette index for 8 bits, 0xRRGGBB for 24.
  bmptest::BmpPicture picture;
  picture.width = SIDE;
  picture.height = SIDE;
  picture.bitsPerPixel = uint16_t(bits);
  if (bits == 8) {
    // The multiplier is odd, so the 256 colours stay distinct after the mask and a wrong index
    // shows up in the comparison with SDL. Entry 1 is 0x030507; entry 255 is 0x030201F9, cut to
    // 0x0201F9.
    for (uint32_t i = 0; i < 256; ++i) picture.palette.push_back((i * 0x00030507u) & 0x00FFFFFFu);
  }
  picture.samples.resize(size_t{SIDE} * SIDE);
  for (int32_t y = 0; y < SIDE; ++y) {
    // y counts from the bottom, so y = 0 fills the last 4096 samples, from index 4095 * 4096.
    uint32_t* row = &picture.samples[size_t(SIDE - 1 - y) * SIDE];
    for (int32_t x = 0; x < SIDE; ++x) {
      // The casts wrap each value to a byte, which keeps an index inside the palette and a channel
      // out of its neighbour. At x = 300, y = 5, x ^ y is 297: the index is 297 + 18 = 315,
      // wrapped to 59, and the 24-bit sample is 0x25052C.
      row[x] = bits == 8
                   ? uint8_t((x ^ y) + (x >> 4))
                   : uint32_t(uint8_t((x ^ y) >> 3)) << 16 | uint32_t(uint8_t(y)) << 8 | uint8_t(x);
    }
  }
  return bmptest::writeBmp(picture);
}

struct Files {
  // Must stay the first member: the initializers of both paths call it, and members are
  // initialized in order of declaration.
  testsupport::TempDir folder{"bench"};
  std::string bmp24 = folder.file("picture24.bmp");
  std::string bmp8 = folder.file("picture8.bmp");
  Files() {
    for (const auto& [path, bits] : {std::pair{bmp24, 24}, std::pair{bmp8, 8}}) {
      testsupport::writeFile(path, makeBmp(bits));
    }
    openScreen(640, 480, 32, 1, 0, 0);
  }
};

// Built on the first call and kept, so repeated runs of a benchmark share the files. The
// benchmarks call this through fileFor before their loops, which keeps the writing out of the
// timings.
const Files& files() {
  static const Files theFiles;
  return theFiles;
}

const std::string& fileFor(int bits) {
  return bits == 24 ? files().bmp24 : files().bmp8;
}

// A benchmark of a wrong decode measures nothing: ours must give SDL's ARGB8888 words.
bool sameAsSdl(const std::string& path) {
  Image* image = loadImage(path.c_str());
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  SDL_Surface* words =
      loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  // The null checks come first, since the sizes are read through both pointers; a false result
  // also keeps the loop below from touching either.
  bool same = image != nullptr && words != nullptr && uint32_t(words->w) == image->width &&
              uint32_t(words->h) == image->height;
  for (uint32_t y = 0; same && y < image->height; ++y) {
    // Compared row by row because SDL's pitch may be longer than width * 4 bytes. The alpha byte
    // counts too.
    same =
        std::memcmp(imageRow(image, y),
                    static_cast<const uint8_t*>(words->pixels) + size_t(y) * size_t(words->pitch),
                    size_t{image->width} * 4) == 0;
  }
  SDL_FreeSurface(words);
  SDL_FreeSurface(loaded);
  destroyImage(image);
  return same;
}

void ours(benchmark::State& state, int bits) {
  const std::string& path = fileFor(bits);
  // Checked before the loop, so its cost isn't timed.
  if (!sameAsSdl(path)) {
    state.SkipWithError("loadImage doesn't give SDL's pixels");
    return;
  }
  for (auto _ : state) {
    Image* image = loadImage(path.c_str());
    if (image == nullptr) state.SkipWithError("loadImage failed");
    // Nothing else uses the result, so this keeps the compiler from dropping the work.
    benchmark::DoNotOptimize(image);
    destroyImage(image);
  }
}

void sdl(benchmark::State& state, int bits) {
  const std::string& path = fileFor(bits);
  for (auto _ : state) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    SDL_Surface* words =
        loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (words == nullptr) state.SkipWithError(SDL_GetError());
    benchmark::DoNotOptimize(words);
    SDL_FreeSurface(words);
    SDL_FreeSurface(loaded);
  }
}

void stb(benchmark::State& state, int bits) {
  const std::string& path = fileFor(bits);
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The 4 asks for four channels whatever the file holds; channels receives the file's own
    // count. The bytes come as R, G, B, A, not as ARGB8888 words, and aren't compared with SDL's.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) state.SkipWithError(stbi_failure_reason());
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

// The first 24 only labels the capture, the second is passed as bits. The ratio table below finds
// the benchmark by the string given to Name, so change both together.
BENCHMARK_CAPTURE(ours, 24, 24)
    ->Name("BM_LoadBmp24/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(sdl, 24, 24)
    ->Name("BM_LoadBmp24/sdl")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(stb, 24, 24)
    ->Name("BM_LoadBmp24/stb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ours, 8, 8)
    ->Name("BM_LoadBmp8/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(sdl, 8, 8)->Name("BM_LoadBmp8/sdl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(stb, 8, 8)->Name("BM_LoadBmp8/stb")->Unit(benchmark::kMillisecond)->UseRealTime();

// Initializing this constant registers the ratios before main runs them.
const bool ratiosAdded = benchratio::addRatios({
    {"loadImage 24-bit 4096x4096 BMP / faster of SDL and stb",
     "BM_LoadBmp24/ours",
     {"BM_LoadBmp24/sdl", "BM_LoadBmp24/stb"},
     1.0},
    {"loadImage 8-bit 4096x4096 BMP / faster of SDL and stb",
     "BM_LoadBmp8/ours",
     {"BM_LoadBmp8/sdl", "BM_LoadBmp8/stb"},
     0.80},
});

}  // namespace

int main(int argc, char** argv) {
  return benchratio::runWithRatios(argc, argv, benchratio::Clock::real,
                                   benchratio::Heaps::freshAndWarm)
             ? 0
             : 1;
}
