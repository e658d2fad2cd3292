/*
 * Decodes a PNG held in memory into 32-bit words by driving libpng's row reader. Libpng pulls its
 * input through a callback that advances a cursor over the caller's bytes. Errors, whether raised
 * by libpng or here, jump back to one cleanup point that makes the decode return false.
 */
#include "support/png_oracle.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace pngtest {

namespace {

struct MemoryReader {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. png_error does not return: it jumps to
  // the setjmp in decodeWithLibpng.
  if (length > reader->size - reader->at) png_error(png, "read past the end");
  std::memcpy(out, reader->bytes + reader->at, length);
  reader->at += length;
}

}  // namespace

LibpngPicture::~LibpngPicture() {
  std::free(pixels);
}

bool decodeWithLibpng(const uint8_t* file, size_t size, LibpngPicture& picture) {
  // Released first, so that a picture can be reused and a failed decode leaves null pixels.
  std::free(picture.pixels);
  picture.pixels = nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{file, size, 0};
  // Set after setjmp and read after its longjmp, so volatile.
  uint32_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  // Returns 0 when set and nonzero after png_error; free accepts the pointers that are still null.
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
  // Bytes blue, green, red, alpha are the word 0xAARRGGBB on a little-endian machine; alpha,
  // red, green, blue on a big-endian one.
  if constexpr (std::endian::native == std::endian::little) {
    // The filler applies where the image has no alpha of its own, making those pixels opaque.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  } else {
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
  }
  png_set_interlace_handling(png);
  // Must follow the transformations above, so that the row size checked below is that of the
  // converted output.
  png_read_update_info(png, info);
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "not 32 bits a pixel");
  pixels = static_cast<uint32_t*>(std::malloc(size_t{width} * height * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (pixels == nullptr || rows == nullptr) png_error(png, "out of memory");
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(pixels + size_t{y} * width);
  png_read_image(png, rows);
  // Reads on to IEND, so a file cut off after its pixel data still fails.
  png_read_end(png, nullptr);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  picture.width = width;
  picture.height = height;
  picture.pixels = pixels;
  return true;
}

}  // namespace pngtest
