#include "support/fuzz_input.h"

#include <fcntl.h>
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
  // Written over in place and cut to its new length: truncating a file to nothing and writing it
  // anew costs a journaling file system a quarter of a millisecond an input, more than most
  // inputs take to decode.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || close(fd) != 0) std::abort();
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
