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
#include "platform/graphics.h"

namespace {

std::string inputPath;

void removeInputFile() {
  std::remove(inputPath.c_str());
}

// A frame header may declare up to 65500 x 65500 pixels in a few bytes, and the loader then
// honestly asks for that much memory; that is no fault, so such inputs are left out. Every frame
// marker anywhere in the input counts, and bytes past the end read as 0xFF, as libjpeg's filler
// does.
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 20;

bool declaresLargePicture(const uint8_t* data, size_t size) {
  auto at = [&](size_t i) -> uint32_t { return i < size ? data[i] : 0xFF; };
  for (size_t i = 0; i + 1 < size; ++i) {
    const uint32_t marker = data[i + 1];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (data[i] != 0xFF || !frame) continue;
    const uint64_t height = at(i + 5) << 8 | at(i + 6);
    const uint64_t width = at(i + 7) << 8 | at(i + 8);
    if (width * height > MAX_PIXELS) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) std::abort();
  inputPath =
      (std::filesystem::temp_directory_path() / ("fuzz_jpeg-" + std::to_string(getpid()) + ".jpg"))
          .string();
  std::atexit(removeInputFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (declaresLargePicture(data, size)) return -1;  // not added to the corpus
  std::FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  Image* image = loadJpeg(inputPath.c_str());
  if (image != nullptr) {
    if (image->width == 0 || image->height == 0 || image->pitch < image->width * 4) std::abort();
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
