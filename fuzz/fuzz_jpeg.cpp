// loadJpeg on any bytes. The loader reads files, so each input is written to a temporary file of
// this process first. Whatever the bytes, the loader must return (an image or null) without a fault
// or a leak; libjpeg's own messages on stderr are expected.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/jpeg.h"
#include "image/size_limit.h"
#include "platform/graphics.h"

namespace {

std::string inputPath;

void removeInputFile() {
  std::remove(inputPath.c_str());
}

// A frame header may declare up to 65500 x 65500 pixels in a few bytes. The loaders' size limit
// refuses such claims after the header; set below its default here, so that every input stays
// quick and claims beyond the limit are tried, not filtered out.
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) std::abort();
  setImageSizeLimit(MAX_PIXELS);
  inputPath =
      (std::filesystem::temp_directory_path() / ("fuzz_jpeg-" + std::to_string(getpid()) + ".jpg"))
          .string();
  std::atexit(removeInputFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  Image* image = loadJpeg(inputPath.c_str());
  if (image != nullptr) {
    if (image->width == 0 || image->height == 0 || image->pitch < image->width * 4) std::abort();
    if (uint64_t{image->width} * image->height > MAX_PIXELS) std::abort();
    // The padding of every row, up to the block's last word, is left as createImage filled it.
    for (uint32_t y = 0; y < image->height; ++y) {
      for (uint32_t x = image->width; x < image->pitch / 4; ++x) {
        if (imageRow(image, y)[x] != MASK_COLOR) std::abort();
      }
    }
  }
  destroyImage(image);
  return 0;
}
