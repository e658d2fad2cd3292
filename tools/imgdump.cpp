// imgdump: a picture file through the program's own loaders, written out for other tools to read.
//   imgdump FILE          the picture as PAM (RGB_ALPHA), rows in order, no padding
//   imgdump --block FILE  the Image block exactly as in memory: header, rows and their padding
// Exit status 1 when the file gives no image, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/load.h"
#include "platform/graphics.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: imgdump [--block] FILE\n");
  return 2;
}

bool writePam(const Image* image) {
  std::printf("P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
              image->width, image->height);
  std::vector<unsigned char> row(size_t(image->width) * 4);
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint32_t* pixels = imageRow(image, y);
    for (uint32_t x = 0; x < image->width; ++x) {
      const uint32_t pixel = pixels[x];
      row[4 * x] = uint8_t(pixel >> 16);
      row[4 * x + 1] = uint8_t(pixel >> 8);
      row[4 * x + 2] = uint8_t(pixel);
      row[4 * x + 3] = uint8_t(pixel >> 24);
    }
    if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return false;
  }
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
  if (argc == 2 && argv[1][0] != '-') {
    fileName = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "--block") == 0) {
    block = true;
    fileName = argv[2];
  } else {
    return usage();
  }

  if (openScreen(640, 480, 32, 1, 0, 0) != 0) {
    std::fprintf(stderr, "imgdump: no screen to make images on\n");
    return 1;
  }
  Image* image = loadImage(fileName);
  if (image == nullptr) {
    std::fprintf(stderr, "imgdump: %s gives no image\n", fileName);
    return 1;
  }
  const bool written = block ? writeBlock(image) : writePam(image);
  destroyImage(image);
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "imgdump: cannot write the output\n");
    return 1;
  }
  return 0;
}
