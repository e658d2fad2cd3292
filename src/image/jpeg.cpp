// JPEG pictures through libjpeg, one scanline at a time, each scanline turned into the screen's
// 0xAARRGGBB words by the graphics service's row conversion.
//
// libjpeg reports a fatal error by calling its error manager's error_exit, which by default prints
// the message and ends the process. A loader must give null for a bad file instead, so error_exit
// is replaced by one that prints the same message and jumps back here; everything else of the
// standard error manager, warnings included, stays as libjpeg has it.
#include "image/jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/graphics.h"

namespace {

struct JpegErrors {
  jpeg_error_mgr standard;  // first: libjpeg hands error_exit a pointer to this member
  std::jmp_buf escape;
};

[[noreturn]] void leaveDecoder(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

// All the state a jump back needs. It lives in loadJpeg's frame, outside the function that calls
// setjmp, so nothing the jump returns to can be a local that changed after setjmp.
struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrors errors;
  Image* image;  // once made, released on the way back from an error
};

// Every output is asked of libjpeg as RGB except CMYK and YCCK files, which libjpeg can only give
// as CMYK; false for a colour space that has no RGB meaning (2 or more than 4 components). Grey is
// spread to RGB by libjpeg itself (libjpeg-turbo, libjpeg 7 and later); a library that can't do it
// reports an error, and the file gives null.
bool chooseOutputColours(jpeg_decompress_struct* info) {
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
      info->out_color_space = JCS_RGB;
      return true;
    case JCS_RGB:
    case JCS_YCbCr:
      return true;  // RGB is already the default output
    case JCS_CMYK:
    case JCS_YCCK:
      info->out_color_space = JCS_CMYK;
      return true;
    default:
      return false;
  }
}

// CMYK JPEGs are written the way Adobe's programs write them, with every sample inverted (255 for
// no ink), and libjpeg hands them back as stored. The light left in a channel is then its sample
// times black's, so R = round(C * K / 255), G = round(M * K / 255), B = round(Y * K / 255). The
// product over 255 is never halfway between two integers, so adding 127 rounds to nearest.
// Rewrites the row in place as packed RGB: each pixel is read whole before its three bytes are
// written, and those end before the next pixel's samples begin (3i + 2 < 4(i + 1)).
void invertedCmykToRgb(JSAMPLE* row, JDIMENSION pixelCount) {
  for (JDIMENSION i = 0; i < pixelCount; ++i) {
    const unsigned c = row[4 * i];
    const unsigned m = row[4 * i + 1];
    const unsigned y = row[4 * i + 2];
    const unsigned k = row[4 * i + 3];
    row[3 * i] = static_cast<JSAMPLE>((c * k + 127) / 255);
    row[3 * i + 1] = static_cast<JSAMPLE>((m * k + 127) / 255);
    row[3 * i + 2] = static_cast<JSAMPLE>((y * k + 127) / 255);
  }
}

// The decode proper. A fatal libjpeg error leaves it through leaveDecoder, so it holds nothing that
// needs a destructor. Leaves decoder->image null when the picture can't be had without an error
// (an unusable colour space, or no image from createImage).
void readPicture(JpegDecoder* decoder, std::FILE* file) {
  jpeg_decompress_struct* info = &decoder->info;
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  if (!chooseOutputColours(info)) return;
  jpeg_start_decompress(info);
  const bool cmyk = info->out_color_space == JCS_CMYK;
  if (info->output_components != (cmyk ? 4 : 3)) return;

  // At most 65500 x 4 samples: libjpeg refuses larger dimensions in the header.
  JSAMPARRAY row =
      (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                 info->output_width * JDIMENSION(info->output_components), 1);
  Image* image = createImage(int32_t(info->output_width), int32_t(info->output_height));
  if (image == nullptr) return;
  decoder->image = image;

  const int destinationBits = 8 * screenBytesPerPixel();
  uint8_t* destination = reinterpret_cast<uint8_t*>(imageRow(image, 0));
  // The stdio source never suspends, so every call delivers its one row.
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, row, 1);
    if (cmyk) invertedCmykToRgb(row[0], info->output_width);
    convertPixelRow(row[0], 24, destination, destinationBits, int(info->output_width), true);
    destination += image->pitch;
  }
  jpeg_finish_decompress(info);
}

Image* decodeJpegFile(JpegDecoder* decoder, std::FILE* file) {
  decoder->image = nullptr;
  decoder->info.err = jpeg_std_error(&decoder->errors.standard);
  decoder->errors.standard.error_exit = leaveDecoder;
  if (setjmp(decoder->errors.escape) != 0) {
    // jpeg_CreateDecompress clears the memory manager before it can fail, so this is safe at any
    // point, and it frees the row buffer with everything else libjpeg took.
    jpeg_destroy_decompress(&decoder->info);
    destroyImage(decoder->image);
    return nullptr;
  }
  jpeg_CreateDecompress(&decoder->info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  readPicture(decoder, file);
  jpeg_destroy_decompress(&decoder->info);
  return decoder->image;
}

}  // namespace

Image* loadJpeg(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return nullptr;
  JpegDecoder decoder;
  Image* image = decodeJpegFile(&decoder, file);
  std::fclose(file);
  return image;
}
