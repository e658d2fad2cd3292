#include "support/fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

namespace {

std::string& inputPath() {
  static std::string path;
  return path;
}

void removeInputFile() {
  std::remove(inputPath().c_str());
}

}  // namespace

const char* writeFuzzInput(const uint8_t* data, size_t size, const char* suffix) {
  std::string& path = inputPath();
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() /
            ("oklopnik-fuzz-" + std::to_string(getpid()) + suffix))
               .string();
    std::atexit(removeInputFile);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path.c_str();
}

bool paddingIsMaskColour(const Image* image) {
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = image->width; x < image->pitch / 4; ++x) {
      if (imageRow(image, y)[x] != MASK_COLOR) return false;
    }
  }
  return true;
}

}  // namespace testsupport
