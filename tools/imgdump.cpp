// imgdump: a picture file through the program's own loaders, written out for other tools to read.
//   imgdump [--block] [--max-pixels N] FILE
//   FILE alone      the picture as PAM (RGB_ALPHA), rows in order, no padding
//   --block         the Image block exactly as in memory: header, rows and their padding
//   --max-pixels N  the loaders' size limit for this run, in place of the default 2^27 pixels
// Exit status 1 when the file gives no image, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/load.h"
#include "image_type/size_limit.h"
#include "pam.h"
#include "platform/graphics.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: imgdump [--block] [--max-pixels N] FILE\n");
  return 2;
}

// A whole decimal number of pixels, nothing else.
bool readPixelCount(const char* text, uint64_t* pixels) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *pixels = value;
  return true;
}

bool writeBlock(const Image* image) {
  const size_t size = IMAGE_HEADER_SIZE + size_t(image->height) * image->pitch;
  return std::fwrite(image, 1, size, stdout) == size;
}

}  // namespace

int main(int argc, char** argv) {
  bool block = false;
  const char* fileName = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--block") == 0 && !block) {
      block = true;
    } else if (std::strcmp(argv[i], "--max-pixels") == 0 && i + 1 < argc) {
      uint64_t pixels = 0;
      if (!readPixelCount(argv[++i], &pixels)) return usage();
      setImageSizeLimit(pixels);
    } else if (argv[i][0] != '-' && fileName == nullptr) {
      fileName = argv[i];
    } else {
      return usage();
    }
  }
  if (fileName == nullptr) return usage();

  if (openScreen(640, 480, 32, 1, 0, 0) != 0) {
    std::fprintf(stderr, "imgdump: no screen to make images on\n");
    return 1;
  }
  Image* image = loadImage(fileName);
  if (image == nullptr) {
    std::fprintf(stderr, "imgdump: %s gives no image\n", fileName);
    return 1;
  }
  const bool written =
      block ? writeBlock(image)
            : writePam(stdout, imageRow(image, 0), image->width, image->height, image->pitch);
  destroyImage(image);
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "imgdump: cannot write the output\n");
    return 1;
  }
  return 0;
}
