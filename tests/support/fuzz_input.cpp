#include "support/fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

namespace {

struct InputFile {
  int fd = -1;       // a file in memory, written over for each input
  std::string path;  // a link in the temporary folder to it, named with the loader's suffix
};

InputFile& inputFile() {
  static InputFile file;
  return file;
}

void removeInputLink() {
  std::remove(inputFile().path.c_str());
}

}  // namespace

const char* writeFuzzInput(const uint8_t* data, size_t size, const char* suffix) {
  InputFile& file = inputFile();
  if (file.fd < 0) {
    // In memory rather than on a disk's file system, where cutting a file to a new length costs
    // its journal a quarter of a millisecond an input, more than most inputs take to decode. The
    // loaders open files by name, and choose a decoder by its ending: they are handed a link.
    file.fd = memfd_create("oklopnik-fuzz-input", MFD_CLOEXEC);
    if (file.fd < 0) std::abort();
    file.path = (std::filesystem::temp_directory_path() /
                 ("oklopnik-fuzz-" + std::to_string(getpid()) + suffix))
                    .string();
    std::remove(file.path.c_str());
    const std::string target = "/proc/self/fd/" + std::to_string(file.fd);
    if (symlink(target.c_str(), file.path.c_str()) != 0) std::abort();
    std::atexit(removeInputLink);
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
  if (ftruncate(file.fd, static_cast<off_t>(size)) != 0) std::abort();
  return file.path.c_str();
}

bool paddingIsMaskColour(const Image* image) {
  const uint32_t width = image->width;
  const uint32_t words = image->pitch / 4;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t* row = imageRow(image, y);
    for (uint32_t x = width; x < words; ++x) {
      if (row[x] != MASK_COLOR) return false;
    }
  }
  return true;
}

}  // namespace testsupport
