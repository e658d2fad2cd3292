// The pixel decode exactly as its steps define it, for comparing with the decoder's whole-scanline
// loops: a work copy of the inflated data, unfiltered one byte at a time with pngUnfilterByte, a
// pixel emitted with pngEmitPixels whenever one is complete. Used by the tests and a fuzzer.
// Header-only, so that it runs on whichever build of the decoder its program links (the steps
// themselves read only the decoder's record).
#pragma once

#include <cstdlib>
#include <vector>

#include "image/png/png_decoder.h"
#include "support/png_byte_steps.h"

namespace pngtest {

// The picture of a decoder whose parse succeeded, or null (parse failed, or a filter above 4).
// The caller releases it with std::free.
inline Image* decodeByteByByte(PngDecoder* decoder) {
  if (decoder->headerReady == 0) return nullptr;
  std::vector<uint8_t> copy(decoder->data, decoder->data + decoder->dataSize);
  auto* picture = static_cast<Image*>(std::calloc(1, pngPictureSize(decoder)));
  if (picture == nullptr) return nullptr;
  initImageHeader(picture, static_cast<uint32_t>(decoder->width),
                  static_cast<uint32_t>(decoder->height),
                  static_cast<uint32_t>(pngPicturePitch(decoder)));
  size_t r = 0;
  int32_t n = 0;
  for (int pass = 1; pass <= (decoder->interlaceMethod == 1 ? 7 : 1); ++pass) {
    const uint32_t rowBytes = static_cast<uint32_t>(pngPassRowBytes(decoder, pass));
    if (rowBytes == 0) continue;
    const PngPass geometry = pngPass(decoder, pass);
    int32_t y = static_cast<int32_t>(geometry.startRow);
    for (uint32_t m = 0; m < pngPassRows(decoder, pass); ++m) {
      int32_t x = static_cast<int32_t>(geometry.startColumn);
      const uint8_t filter = copy[r++];
      for (uint32_t i = 0; i + 1 < rowBytes; ++i) {
        if (pngUnfilterByte(&copy[r], filter, i, m, rowBytes, decoder->bytesPerPixel) != 0) {
          std::free(picture);
          return nullptr;
        }
        if (++n == decoder->bytesPerPixel) {
          n = 0;
          pngEmitPixels(decoder, picture, &copy[r], &x, y,
                        static_cast<int32_t>(geometry.columnStep));
        }
        ++r;
      }
      y += static_cast<int32_t>(geometry.rowStep);
    }
  }
  return picture;
}

}  // namespace pngtest
