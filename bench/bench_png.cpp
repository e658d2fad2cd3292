// decodePng against libpng, libspng and stb_image on the same bytes in memory, and against the
// floor: zlib's uncompress of the picture's joined IDAT data alone. Every run includes the
// allocation of its output. The peers are asked for 8-bit four-channel pixels with palette and
// low depths expanded, 16 bits cut to 8 and tRNS as alpha, libpng in our byte order (BGRA), the
// others in their own (RGBA). Read the results as the ratios printed after the runs.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "image/png/png.h"
#include "image/png/png_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const PICTURES[] = {"rgba8_4096",    "rgb8_4096",  "rgb8_adam7_4096", "rgba16_2048",
                                "palette8_4096", "grey1_4096", "sprite_48"};

Bytes readPicture(const std::string& label) {
  std::ifstream in(std::string(OKLOPNIK_BENCH_PNG_DIR) + "/" + label + ".png", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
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

struct MemoryReader {
  const Bytes* bytes;
  size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// One decode with libpng's row API into one BGRA block; false when libpng refuses the file. With
// `keep`, the pixels are left there (rows without padding) instead of being released.
bool decodeWithLibpng(const Bytes& file, Bytes* keep = nullptr) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, readFromMemory);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  pixels = static_cast<uint8_t*>(std::malloc(size_t{width} * height * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  for (uint32_t y = 0; y < height; ++y) rows[y] = pixels + size_t{y} * width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  benchmark::DoNotOptimize(pixels);
  if (keep != nullptr) keep->assign(pixels, pixels + size_t{width} * height * 4);
  std::free(pixels);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A benchmark of a wrong decode measures nothing: ours must give libpng's pixels, word for word.
bool sameAsLibpng(const Bytes& file) {
  Bytes expected;
  Image* image = decodePng(file.data(), static_cast<int32_t>(file.size()));
  bool same = image != nullptr && decodeWithLibpng(file, &expected);
  for (uint32_t y = 0; same && y < image->height; ++y) {
    same = std::memcmp(imageRow(image, y), &expected[size_t{y} * image->width * 4],
                       size_t{image->width} * 4) == 0;
  }
  std::free(image);
  return same;
}

void withLibpng(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    if (!decodeWithLibpng(file)) {
      state.SkipWithError("libpng refused the file");
      return;
    }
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
