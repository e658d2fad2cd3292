// loadJpeg against three ways of decoding the same file without it: libjpeg's scanline API asked
// for BGRA straight into the output rows, reading the file through libjpeg's stdio source or from
// the whole file read into memory first (libjpeg's own floor: no refills, the Huffman decoder on
// its fast path throughout), and TurboJPEG into one BGRA buffer. Each run includes reading the file
// and allocating the output; ours is first checked to give libjpeg's pixels. (The row conversion
// alone, against a plain copy of the same rows, is bench_draw's.) Read the results as the ratios
// printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "bench_ratios.h"
#include "image/jpeg.h"
#include "platform/graphics.h"

namespace {

std::string picture(const char* name) {
  return std::string(OKLOPNIK_BENCH_JPEG_DIR) + "/" + name;
}

bool sameAsLibjpegBgra(const std::string& path);

void loadWithLoader(benchmark::State& state, const std::string& path) {
  if (!sameAsLibjpegBgra(path)) {
    state.SkipWithError("loadJpeg doesn't give libjpeg's pixels");
    return;
  }
  for (auto _ : state) {
    Image* image = loadJpeg(path.c_str());
    if (image == nullptr) {
      state.SkipWithError("loadJpeg gave null");
      return;
    }
    benchmark::DoNotOptimize(image);
    destroyImage(image);
  }
}

// The whole file in one block from malloc, or null when it can't be read.
unsigned char* readWholeFile(const std::string& path, size_t* size) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  std::fseek(file, 0, SEEK_END);
  const long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  auto* bytes = length > 0 ? static_cast<unsigned char*>(std::malloc(size_t(length))) : nullptr;
  const bool whole =
      bytes != nullptr && std::fread(bytes, 1, size_t(length), file) == size_t(length);
  std::fclose(file);
  if (!whole) {
    std::free(bytes);
    return nullptr;
  }
  *size = size_t(length);
  return bytes;
}

// Where libjpeg takes the file's bytes from: its stdio source, which refills 4 KiB at a time, or
// the whole file read into memory first.
enum class Source { stdio, memory };

// What a program would write that wants 32-bit pixels from libjpeg-turbo directly: the picture in
// one block of rows without padding, or false when the file can't be opened or read. With `keep`,
// the block is handed over instead of released.
bool decodeWithLibjpegBgra(const std::string& path, Source source,
                           std::vector<uint8_t>* keep = nullptr) {
  std::FILE* file = nullptr;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  if (source == Source::stdio) {
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
  } else {
    bytes = readWholeFile(path, &size);
    if (bytes == nullptr) return false;
  }
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  if (file != nullptr) {
    jpeg_stdio_src(&info, file);
  } else {
    jpeg_mem_src(&info, bytes, size);
  }
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const size_t pitch = size_t{info.output_width} * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(pitch * info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + pitch * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  const size_t pixelBytes = pitch * info.output_height;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (file != nullptr) std::fclose(file);
  std::free(bytes);
  benchmark::DoNotOptimize(pixels);
  if (keep != nullptr) keep->assign(pixels, pixels + pixelBytes);
  std::free(pixels);
  return true;
}

// A benchmark of a wrong decode measures nothing: ours must give libjpeg's words, row for row.
bool sameAsLibjpegBgra(const std::string& path) {
  std::vector<uint8_t> expected;
  Image* image = loadJpeg(path.c_str());
  bool same = image != nullptr && decodeWithLibjpegBgra(path, Source::stdio, &expected) &&
              expected.size() == size_t{image->width} * 4 * image->height;
  for (uint32_t y = 0; same && y < image->height; ++y) {
    same = std::memcmp(imageRow(image, y), &expected[size_t{y} * image->width * 4],
                       size_t{image->width} * 4) == 0;
  }
  destroyImage(image);
  return same;
}

void loadWithLibjpegBgra(benchmark::State& state, const std::string& path, Source source) {
  for (auto _ : state) {
    if (!decodeWithLibjpegBgra(path, source)) {
      state.SkipWithError("can't read the picture");
      return;
    }
  }
}

void loadWithTurboJpeg(benchmark::State& state, const std::string& path) {
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    size_t got = 0;
    unsigned char* bytes = readWholeFile(path, &got);
    if (bytes == nullptr) {
      state.SkipWithError("can't read the picture");
      break;
    }
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle, bytes, got, &width, &height, &subsampling, &colourSpace) != 0) {
      std::free(bytes);
      state.SkipWithError("TurboJPEG can't read the picture");
      break;
    }
    auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * 4 * size_t(height)));
    tjDecompress2(handle, bytes, got, pixels, width, width * 4, height, TJPF_BGRA, 0);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    std::free(bytes);
  }
  tjDestroy(handle);
}

const char* const pictures[] = {"baseline_420_4096.jpg", "progressive_420_4096.jpg"};

void registerAll() {
  for (const char* name : pictures) {
    const std::string path = picture(name);
    const std::string label = std::string(name).substr(0, std::string(name).find('.'));
    benchmark::RegisterBenchmark(("loadJpeg/" + label).c_str(), loadWithLoader, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libjpegBgra/" + label).c_str(), loadWithLibjpegBgra, path,
                                 Source::stdio)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("libjpegFromMemoryBgra/" + label).c_str(), loadWithLibjpegBgra,
                                 path, Source::memory)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("turboJpeg/" + label).c_str(), loadWithTurboJpeg, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchratio::addRatios({
        {"loadJpeg " + label + " / libjpeg to BGRA",
         "loadJpeg/" + label,
         {"libjpegBgra/" + label},
         1.05},
        {"loadJpeg " + label + " / file read + libjpeg from memory to BGRA",
         "loadJpeg/" + label,
         {"libjpegFromMemoryBgra/" + label},
         1.02},
        {"loadJpeg " + label + " / TurboJPEG", "loadJpeg/" + label, {"turboJpeg/" + label}, 1.10},
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) return 1;
  registerAll();
  // One run of each decoder takes a tenth of a second or more, long enough for a shared machine's
  // load to change in between: by default the runs are repeated in shuffled order and the ratios
  // taken from the medians. Flags given on the command line come later and win.
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char repetitions[] = "--benchmark_repetitions=9";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  arguments.insert(arguments.begin() + 1, {interleave, repetitions, aggregates});
  const int count = int(arguments.size());
  arguments.push_back(nullptr);
  return benchratio::runWithRatios(count, arguments.data(), benchratio::Clock::real,
                                   benchratio::Heaps::freshAndWarm)
             ? 0
             : 1;
}
