// The pixel stage one byte at a time, as the PNG standard defines it: undoing the filter of one
// byte, and turning a completed pixel (or, below 8 bits, a byte of samples) into colours. They are
// the reference that the decoder's whole-scanline loops (src/image/png/png_unfilter.cpp and
// png_pixels.cpp) are tested and fuzzed against; the decode itself does not call them.
#include "support/png_byte_steps.h"

#include <cmath>
#include <cstdint>

#include "image/png/png_pixel_math.h"
#include "image_type/byte_order.h"

// Restores PNG bytes in place and turns them into picture words, in two steps the caller
// alternates: it unfilters a pixel's bytes in order, then passes the address of the last one to
// pngEmitPixels. Prediction reads neighbours from the same buffer, so earlier bytes and the row
// above must already be unfiltered and stay unconverted. rowBytes counts the filter byte too, so
// stepping back by it lands on the same column one row up.
int pngUnfilterByte(uint8_t* byte, uint8_t filterType, uint32_t i, uint32_t m, uint32_t rowBytes,
                    int32_t bytesPerPixel) {
  if (filterType > 4) return 1;
  const uint32_t bpp = static_cast<uint32_t>(bytesPerPixel);
  const int left = i >= bpp ? *(byte - bpp) : 0;
  const int up = m > 0 ? *(byte - rowBytes) : 0;
  const int upperLeft = m > 0 && i >= bpp ? *(byte - bpp - rowBytes) : 0;
  int prediction = 0;
  switch (filterType) {
    case 1:
      prediction = left;
      break;
    case 2:
      prediction = up;
      break;
    case 3:
      // The sum is an int, so 255 + 255 halves to 255 instead of wrapping at 8 bits first.
      prediction = (left + up) / 2;
      break;
    case 4:
      prediction = pngPaeth(left, up, upperLeft);
      break;
    default:
      break;
  }
  *byte = static_cast<uint8_t>(*byte + prediction);
  return 0;
}

void pngEmitPixels(const PngDecoder* decoder, Image* picture, const uint8_t* last, int32_t* x,
                   int32_t y, int32_t xStep) {
  const bool keyed = decoder->hasTransparency != 0;
  if (decoder->bitDepth < 8) {
    const int depth = decoder->bitDepth;
    const int samples = 8 / depth;
    const uint32_t max = static_cast<uint32_t>(std::pow(2.0, depth) - 1.0);
    for (int j = 0; j < samples; ++j) {
      // The leftmost pixel sits in the highest bits: at depth 2, 0xB4 gives 2, 3, 1, 0.
      const uint32_t v = (uint32_t{*last} >> ((samples - 1 - j) * depth)) & max;
      // A row's last byte may hold padding samples; they are dropped here, though x still moves
      // on.
      if (*x < decoder->width) {
        uint32_t colour;
        if (decoder->colourType == 3) {
          const uint8_t* entry = decoder->palette[v];
          colour = pngColour(keyed ? decoder->paletteAlpha[v] : 255, entry[0], entry[1], entry[2]);
        } else {
          // Spreads the sample over 0 to 255: at depth 4 the factor is 17, so 9 becomes 153. The
          // key is compared with the unscaled v.
          const uint32_t g = v * (255 / max);
          colour = pngColour(keyed && v == decoder->greyKey ? 0 : 255, g, g, g);
        }
        imageRow(picture, static_cast<uint32_t>(y))[*x] = colour;
      }
      *x += xStep;
    }
    return;
  }
  // `last` is the pixel's final byte; a 6-byte pixel starts at last - 5.
  const uint8_t* p = last - (decoder->bytesPerPixel - 1);
  const bool wide = decoder->bitDepth == 16;
  uint32_t colour = 0;
  switch (decoder->colourType) {
    case 0: {
      // The key is matched on all 16 bits although only the high byte is stored, so greys
      // differing just in the low byte can differ in alpha.
      const uint32_t v = wide ? readBigEndian16(p) : p[0];
      colour = pngColour(keyed && v == decoder->greyKey ? 0 : 255, p[0], p[0], p[0]);
      break;
    }
    case 2: {
      const int s = wide ? 2 : 1;
      const uint32_t r = wide ? readBigEndian16(p) : p[0];
      const uint32_t g = wide ? readBigEndian16(p + s) : p[s];
      const uint32_t b = wide ? readBigEndian16(p + 2 * s) : p[2 * s];
      const bool clear =
          keyed && r == decoder->redKey && g == decoder->greenKey && b == decoder->blueKey;
      colour = pngColour(clear ? 0 : 255, p[0], p[s], p[2 * s]);
      break;
    }
    case 3: {
      const uint8_t* entry = decoder->palette[p[0]];
      colour = pngColour(keyed ? decoder->paletteAlpha[p[0]] : 255, entry[0], entry[1], entry[2]);
      break;
    }
    case 4: {
      const int s = wide ? 2 : 1;
      colour = pngColour(p[s], p[0], p[0], p[0]);
      break;
    }
    default: {
      const int s = wide ? 2 : 1;
      colour = pngColour(p[3 * s], p[0], p[s], p[2 * s]);
      break;
    }
  }
  imageRow(picture, static_cast<uint32_t>(y))[*x] = colour;
  *x += xStep;
}
