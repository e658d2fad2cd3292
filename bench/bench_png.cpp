// decodePng against libpng, libspng and stb_image on the same bytes in memory, and against the
// floor: zlib's uncompress of the picture's joined IDAT data alone. Every run includes the
// allocation of its output. The peers are asked for 8-bit four-channel pixels with palette and
// low depths expanded, 16 bits cut to 8 and tRNS as alpha, libpng in our byte order (BGRA), the
// others in their own (RGBA). Read the results as the ratios printed after the runs.
#include <benchmark/benchmark.h>
#include <spng.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "image/png/png.h"
#include "image/png/png_decoder.h"
#include "support/files.h"
#include "support/png_oracle.h"

namespace {

using testsupport::Bytes;

const char* const PICTURES[] = {"rgba8_4096",    "rgb8_4096",  "rgb8_adam7_4096", "rgba16_2048",
                                "palette8_4096", "grey1_4096", "sprite_48"};

Bytes readPicture(const std::string& label) {
  return testsupport::readFileBytes(std::string(OKLOPNIK_BENCH_PNG_DIR) + "/" + label + ".png");
}

bool sameAsLibpng(const Bytes& file);

void withOurs(benchmark::State& state, const Bytes& file) {
  if (!sameAsLibpng(file)) {
    state.SkipWithError("decodePng doesn't give libpng's pixels");
    return;
  }
  for (auto _ : state) {
    Image* image = decodePng(file.data(), static_cast<int32_t>(file.size()));
    if (image == nullptr) {
      state.SkipWithError("decodePng gave null");
      return;
    }
    benchmark::DoNotOptimize(image);
    std::free(image);
  }
}

// A benchmark of a wrong decode measures nothing: ours must give libpng's pixels, word for word.
bool sameAsLibpng(const Bytes& file) {
  pngtest::LibpngPicture expected;
  Image* image = decodePng(file.data(), static_cast<int32_t>(file.size()));
  bool same = image != nullptr && pngtest::decodeWithLibpng(file.data(), file.size(), expected) &&
              expected.width == image->width && expected.height == image->height;
  for (uint32_t y = 0; same && y < image->height; ++y) {
    same = std::memcmp(imageRow(image, y), expected.row(y), size_t{image->width} * 4) == 0;
  }
  std::free(image);
  return same;
}

// libpng's row API into one block of our words; each decode releases the block of the one before.
void withLibpng(benchmark::State& state, const Bytes& file) {
  pngtest::LibpngPicture picture;
  for (auto _ : state) {
    if (!pngtest::decodeWithLibpng(file.data(), file.size(), picture)) {
      state.SkipWithError("libpng refused the file");
      return;
    }
    benchmark::DoNotOptimize(picture.pixels);
  }
}

void withSpng(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    size_t size = 0;
    int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    void* pixels = error == 0 ? std::malloc(size) : nullptr;
    if (pixels != nullptr)
      error = spng_decode_image(ctx, pixels, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    spng_ctx_free(ctx);
    if (error != 0) {
      state.SkipWithError(spng_strerror(error));
      return;
    }
  }
}

void withStb(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                            &height, &channels, 4);
    if (pixels == nullptr) {
      state.SkipWithError("stb_image refused the file");
      return;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

// The floor: the joined IDAT data inflated in one call into a buffer of exactly the inflated size.
struct Floor {
  Bytes joined;
  size_t inflated = 0;
};

Floor floorOf(const Bytes& file) {
  Floor f;
  PngDecoder decoder{};
  decoder.fileBytes = file.data();
  decoder.fileSize = static_cast<uint32_t>(file.size());
  decoder.initialised = 0xFFFFFFFFu;
  decoder.readPosition = 8;
  if (pngReadChunks(&decoder) == 0 && pngReadHeader(&decoder) == 0 &&
      pngGatherData(&decoder) == 0) {
    f.joined.assign(decoder.data, decoder.data + decoder.dataSize);
    f.inflated = static_cast<size_t>(pngInflatedSize(&decoder));
  }
  pngRelease(&decoder);
  return f;
}

void withUncompressAlone(benchmark::State& state, const Floor& f) {
  for (auto _ : state) {
    auto* out = static_cast<uint8_t*>(std::malloc(f.inflated));
    uLongf size = f.inflated;
    const int result = uncompress(out, &size, f.joined.data(), static_cast<uLong>(f.joined.size()));
    benchmark::DoNotOptimize(out);
    std::free(out);
    if (result != Z_OK || size != f.inflated) {
      state.SkipWithError("uncompress failed");
      return;
    }
  }
}

std::map<std::string, Bytes>& files() {
  static std::map<std::string, Bytes> all;
  return all;
}

std::map<std::string, Floor>& floors() {
  static std::map<std::string, Floor> all;
  return all;
}

void registerAll() {
  for (const char* label : PICTURES) {
    Bytes& file = files()[label] = readPicture(label);
    Floor& f = floors()[label] = floorOf(file);
    const std::string name = label;
    const auto timed = [](benchmark::internal::Benchmark* b) {
      b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    };
    timed(benchmark::RegisterBenchmark(("decodePng/" + name).c_str(), withOurs, std::cref(file)));
    timed(benchmark::RegisterBenchmark(("libpng/" + name).c_str(), withLibpng, std::cref(file)));
    timed(benchmark::RegisterBenchmark(("spng/" + name).c_str(), withSpng, std::cref(file)));
    timed(benchmark::RegisterBenchmark(("stb/" + name).c_str(), withStb, std::cref(file)));
    timed(benchmark::RegisterBenchmark(("uncompress/" + name).c_str(), withUncompressAlone,
                                       std::cref(f)));
    const std::string ours = "decodePng/" + name;
    // The palette picture is where the decode once trailed stb_image; its target is set on the
    // warm heap, where neither pays the page faults of its output.
    const double target = name == "palette8_4096" ? 0.90 : 0;
    benchratio::addRatios({
        {ours + " / libpng", ours, {"libpng/" + name}},
        {ours + " / fastest peer", ours, {"libpng/" + name, "spng/" + name, "stb/" + name}, target},
        {ours + " / uncompress", ours, {"uncompress/" + name}},
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return benchratio::runWithRatios(argc, argv, benchratio::Clock::real,
                                   benchratio::Heaps::freshAndWarm)
             ? 0
             : 1;
}
