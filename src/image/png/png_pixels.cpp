// The second half of the decode: undoing the scanline filters, following the Adam7 passes and
// turning the samples into 0xAARRGGBB words of a picture the decoder makes itself.
//
// pngUnfilterByte and pngEmitPixels are the definition, one byte and one pixel at a time.
// pngDecodePixels gives exactly their results but works a whole scanline per call, with one loop
// per filter type and one per pixel format, so that the time outside zlib stays near memory speed.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/png/png_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t argb(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

uint32_t load16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

uint32_t* pixelAt(Image* picture, int32_t x, int32_t y) {
  return imageRow(picture, static_cast<uint32_t>(y)) + x;
}

uint8_t paeth(int left, int up, int upperLeft) {
  const int pa = std::abs(up - upperLeft);             // |p - left|
  const int pb = std::abs(left - upperLeft);           // |p - up|
  const int pc = std::abs(left + up - 2 * upperLeft);  // |p - upper-left|
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  if (pb <= pc) return static_cast<uint8_t>(up);
  return static_cast<uint8_t>(upperLeft);
}

// The colour of each possible sample value of a greyscale or palette image of up to 8 bits, with
// the transparency of the tRNS chunk folded in.
void sampleColours(const PngDecoder* d, uint32_t colours[256]) {
  const uint32_t max = (1u << d->bitDepth) - 1;
  for (uint32_t v = 0; v < 256; ++v) {
    if (d->colourType == 3) {
      const uint8_t* entry = d->palette[v];
      const uint32_t alpha = d->hasTransparency ? d->paletteAlpha[v] : 255;
      colours[v] = argb(alpha, entry[0], entry[1], entry[2]);
    } else {
      const uint32_t g = v > max ? 0 : v * (255 / max);
      const uint32_t alpha = d->hasTransparency && v == d->greyKey ? 0 : 255;
      colours[v] = argb(alpha, g, g, g);
    }
  }
}

// ---- Unfiltering a whole scanline ------------------------------------------------------------
// `out` and `prev` have at least 8 zero bytes before them: the missing left and upper-left
// neighbours of the first pixel read as 0, exactly as the filters define, without a branch. The
// previous row of a pass's first scanline is all zero, which is what "no row above" means.

// The neighbours are indexed from pointers BPP bytes back, into the zero lead, so that no index
// ever goes below 0.
template <int BPP>
void unfilterSub(uint8_t* out, const uint8_t* raw, size_t n) {
  const uint8_t* left = out - BPP;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + left[i]);
}

void unfilterUp(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
}

template <int BPP>
void unfilterAverage(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n) {
  const uint8_t* left = out - BPP;
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<uint8_t>(raw[i] + ((left[i] + prev[i]) >> 1));
  }
}

template <int BPP>
void unfilterPaeth(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n) {
  const uint8_t* left = out - BPP;
  const uint8_t* upperLeft = prev - BPP;
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<uint8_t>(raw[i] + paeth(left[i], prev[i], upperLeft[i]));
  }
}

#if defined(__SSE2__)
// Pixels of 3, 4, 6 or 8 bytes, one pixel per step in eight 16-bit lanes; the scalar loops above
// define the results. A pixel is put together in a register from accesses of 4, 2 and 1 bytes,
// never through memory, which would stall on the mismatched store and load; nothing outside the
// pixel is read or written. The lanes past the pixel's bytes carry nothing used.
template <int BPP>
__m128i loadPixel(const uint8_t* p) {
  uint64_t v;
  if constexpr (BPP == 8) {
    std::memcpy(&v, p, 8);
  } else {
    uint32_t low = 0;
    uint16_t high = 0;
    if constexpr (BPP == 3) {
      std::memcpy(&high, p, 2);
      low = high | uint32_t{p[2]} << 16;
      high = 0;
    } else {
      std::memcpy(&low, p, 4);
      if constexpr (BPP == 6) std::memcpy(&high, p + 4, 2);
    }
    v = low | uint64_t{high} << 32;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(v)), _mm_setzero_si128());
}

template <int BPP>
void storePixel(uint8_t* p, __m128i lanes) {
  const auto v = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes)));
  if constexpr (BPP == 8) {
    std::memcpy(p, &v, 8);
  } else if constexpr (BPP == 3) {
    const auto low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    const auto low = static_cast<uint32_t>(v);
    std::memcpy(p, &low, 4);
    if constexpr (BPP == 6) {
      const auto high = static_cast<uint16_t>(v >> 32);
      std::memcpy(p + 4, &high, 2);
    }
  }
}

// One pixel of each filter in 16-bit lanes, from its neighbours already rebuilt.
__m128i lowBytes() {
  return _mm_set1_epi16(0xFF);
}

struct SubStep {
  static __m128i next(__m128i left, __m128i, __m128i, __m128i raw) {
    return _mm_and_si128(_mm_add_epi16(raw, left), lowBytes());
  }
};

struct AverageStep {
  static __m128i next(__m128i left, __m128i up, __m128i, __m128i raw) {
    const __m128i average = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
    return _mm_and_si128(_mm_add_epi16(raw, average), lowBytes());
  }
};

struct PaethStep {
  static __m128i absolute(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
  }
  static __m128i next(__m128i left, __m128i up, __m128i upperLeft, __m128i raw) {
    // With p = left + up - upperLeft: |p - left| = |up - upperLeft|, |p - up| = |left -
    // upperLeft|, and |p - upperLeft| is the absolute sum of the two differences.
    const __m128i toUp = _mm_sub_epi16(up, upperLeft);
    const __m128i toLeft = _mm_sub_epi16(left, upperLeft);
    const __m128i pa = absolute(toUp);
    const __m128i pb = absolute(toLeft);
    const __m128i pc = absolute(_mm_add_epi16(toUp, toLeft));
    // left when pa <= pb and pa <= pc; else up when pb <= pc; else upper-left.
    const __m128i notLeft = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i notUp = _mm_cmpgt_epi16(pb, pc);
    const __m128i upOrCorner =
        _mm_or_si128(_mm_andnot_si128(notUp, up), _mm_and_si128(notUp, upperLeft));
    const __m128i prediction =
        _mm_or_si128(_mm_andnot_si128(notLeft, left), _mm_and_si128(notLeft, upOrCorner));
    return _mm_and_si128(_mm_add_epi16(raw, prediction), lowBytes());
  }
};

template <int BPP, class Step>
void unfilterSimd(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n) {
  __m128i left = _mm_setzero_si128();
  __m128i upperLeft = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    const __m128i up = loadPixel<BPP>(prev + i);
    left = Step::next(left, up, upperLeft, loadPixel<BPP>(raw + i));
    storePixel<BPP>(out + i, left);
    upperLeft = up;
  }
}

// Two scanlines at once: pixel i of the lower one needs only pixels i and i - 1 of the upper one,
// so the two chains of left neighbours run side by side instead of one after the other.
template <int BPP, class Upper, class Lower>
void unfilterTwoSimd(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                     const uint8_t* prev, size_t n) {
  __m128i left0 = _mm_setzero_si128();
  __m128i upperLeft0 = _mm_setzero_si128();
  __m128i left1 = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    const __m128i up0 = loadPixel<BPP>(prev + i);
    const __m128i x0 = Upper::next(left0, up0, upperLeft0, loadPixel<BPP>(raw0 + i));
    left1 = Lower::next(left1, x0, left0, loadPixel<BPP>(raw1 + i));
    storePixel<BPP>(out0 + i, x0);
    storePixel<BPP>(out1 + i, left1);
    upperLeft0 = up0;
    left0 = x0;
  }
}

template <int BPP, class Upper>
bool unfilterTwoWith(uint8_t lowerFilter, uint8_t* out0, uint8_t* out1, const uint8_t* raw0,
                     const uint8_t* raw1, const uint8_t* prev, size_t n) {
  switch (lowerFilter) {
    case 1:
      unfilterTwoSimd<BPP, Upper, SubStep>(out0, out1, raw0, raw1, prev, n);
      return true;
    case 3:
      unfilterTwoSimd<BPP, Upper, AverageStep>(out0, out1, raw0, raw1, prev, n);
      return true;
    case 4:
      unfilterTwoSimd<BPP, Upper, PaethStep>(out0, out1, raw0, raw1, prev, n);
      return true;
    default:
      return false;
  }
}

template <int BPP>
bool unfilterTwoFor(uint8_t upperFilter, uint8_t lowerFilter, uint8_t* out0, uint8_t* out1,
                    const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev, size_t n) {
  switch (upperFilter) {
    case 1:
      return unfilterTwoWith<BPP, SubStep>(lowerFilter, out0, out1, raw0, raw1, prev, n);
    case 3:
      return unfilterTwoWith<BPP, AverageStep>(lowerFilter, out0, out1, raw0, raw1, prev, n);
    case 4:
      return unfilterTwoWith<BPP, PaethStep>(lowerFilter, out0, out1, raw0, raw1, prev, n);
    default:
      return false;
  }
}
#endif

template <int BPP>
void unfilterRowFor(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n,
                    uint8_t filter) {
  switch (filter) {
    case 0:
      std::memcpy(out, raw, n);
      return;
    case 1:
#if defined(__SSE2__)
      if constexpr (BPP >= 3) return unfilterSimd<BPP, SubStep>(out, raw, prev, n);
#endif
      return unfilterSub<BPP>(out, raw, n);
    case 2:
      return unfilterUp(out, raw, prev, n);
    case 3:
#if defined(__SSE2__)
      if constexpr (BPP >= 3) return unfilterSimd<BPP, AverageStep>(out, raw, prev, n);
#endif
      return unfilterAverage<BPP>(out, raw, prev, n);
    default:
#if defined(__SSE2__)
      if constexpr (BPP >= 3) return unfilterSimd<BPP, PaethStep>(out, raw, prev, n);
#endif
      return unfilterPaeth<BPP>(out, raw, prev, n);
  }
}

void unfilterRow(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n, uint8_t filter,
                 int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1:
      return unfilterRowFor<1>(out, raw, prev, n, filter);
    case 2:
      return unfilterRowFor<2>(out, raw, prev, n, filter);
    case 3:
      return unfilterRowFor<3>(out, raw, prev, n, filter);
    case 4:
      return unfilterRowFor<4>(out, raw, prev, n, filter);
    case 6:
      return unfilterRowFor<6>(out, raw, prev, n, filter);
    default:
      return unfilterRowFor<8>(out, raw, prev, n, filter);
  }
}

// Rebuilds two consecutive scanlines of a pass together when both use a filter that looks left
// and the pixels suit the vector loops; false (nothing done) otherwise.
bool unfilterTwoRows(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                     const uint8_t* prev, size_t n, uint8_t upperFilter, uint8_t lowerFilter,
                     int32_t bytesPerPixel) {
#if defined(__SSE2__)
  switch (bytesPerPixel) {
    case 3:
      return unfilterTwoFor<3>(upperFilter, lowerFilter, out0, out1, raw0, raw1, prev, n);
    case 4:
      return unfilterTwoFor<4>(upperFilter, lowerFilter, out0, out1, raw0, raw1, prev, n);
    case 6:
      return unfilterTwoFor<6>(upperFilter, lowerFilter, out0, out1, raw0, raw1, prev, n);
    case 8:
      return unfilterTwoFor<8>(upperFilter, lowerFilter, out0, out1, raw0, raw1, prev, n);
    default:
      return false;
  }
#else
  (void)out0, (void)out1, (void)raw0, (void)raw1, (void)prev, (void)n, (void)upperFilter;
  (void)lowerFilter, (void)bytesPerPixel;
  return false;
#endif
}

// ---- Turning a rebuilt scanline into colours -------------------------------------------------
// Each writes `count` consecutive words; interlaced passes are spread out afterwards.

template <int DEPTH>
void emitPacked(const uint8_t* row, uint32_t* out, size_t count, const uint32_t colours[256]) {
  constexpr int PER_BYTE = 8 / DEPTH;
  constexpr uint32_t MAX = (1u << DEPTH) - 1;
  size_t x = 0;
  for (; x + PER_BYTE <= count; x += PER_BYTE) {
    const uint32_t byte = *row++;
    for (int j = 0; j < PER_BYTE; ++j)
      out[x + j] = colours[(byte >> ((PER_BYTE - 1 - j) * DEPTH)) & MAX];
  }
  // The last byte's samples past the width are never stored.
  if (x < count) {
    const uint32_t byte = *row;
    for (int j = 0; x < count; ++j, ++x)
      out[x] = colours[(byte >> ((PER_BYTE - 1 - j) * DEPTH)) & MAX];
  }
}

// Eight indices are read at once and the colours stored two to a 64-bit word: half the memory
// operations of one load and one store per pixel, which is what bounds this loop.
void emitIndexed8(const uint8_t* row, uint32_t* out, size_t count, const uint32_t colours[256]) {
  size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 8 <= count; x += 8) {
      uint64_t indices;
      std::memcpy(&indices, row + x, 8);
      for (int pair = 0; pair < 4; ++pair) {
        const uint64_t two = colours[indices & 0xFF] | uint64_t{colours[indices >> 8 & 0xFF]} << 32;
        std::memcpy(out + x + 2 * pair, &two, 8);
        indices >>= 16;
      }
    }
  }
  for (; x < count; ++x) out[x] = colours[row[x]];
}

void emitGrey16(const PngDecoder* d, const uint8_t* row, uint32_t* out, size_t count) {
  const bool keyed = d->hasTransparency != 0;
  for (size_t x = 0; x < count; ++x) {
    const uint32_t g = row[2 * x];
    const bool clear = keyed && load16(row + 2 * x) == d->greyKey;
    out[x] = argb(clear ? 0 : 255, g, g, g);
  }
}

void emitRgb8(const PngDecoder* d, const uint8_t* row, uint32_t* out, size_t count) {
  if (d->hasTransparency == 0) {
    for (size_t x = 0; x < count; ++x) {
      const uint8_t* p = row + 3 * x;
      out[x] = argb(255, p[0], p[1], p[2]);
    }
    return;
  }
  // The 8-bit samples are compared with the whole 16-bit keys, so a key above 255 never matches.
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 3 * x;
    const bool clear = p[0] == d->redKey && p[1] == d->greenKey && p[2] == d->blueKey;
    out[x] = argb(clear ? 0 : 255, p[0], p[1], p[2]);
  }
}

void emitRgb16(const PngDecoder* d, const uint8_t* row, uint32_t* out, size_t count) {
  const bool keyed = d->hasTransparency != 0;
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 6 * x;
    const bool clear = keyed && load16(p) == d->redKey && load16(p + 2) == d->greenKey &&
                       load16(p + 4) == d->blueKey;
    out[x] = argb(clear ? 0 : 255, p[0], p[2], p[4]);
  }
}

void emitGreyAlpha(const uint8_t* row, uint32_t* out, size_t count, size_t sampleBytes) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 2 * sampleBytes * x;
    out[x] = argb(p[sampleBytes], p[0], p[0], p[0]);
  }
}

void emitRgba8(const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    uint32_t w;  // bytes red, green, blue, alpha: swap red and blue to get 0xAARRGGBB
    std::memcpy(&w, row + 4 * x, 4);
    out[x] = (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16;
  }
}

void emitRgba16(const uint8_t* row, uint32_t* out, size_t count) {
  for (size_t x = 0; x < count; ++x) {
    const uint8_t* p = row + 8 * x;
    out[x] = argb(p[6], p[0], p[2], p[4]);
  }
}

void emitRow(const PngDecoder* d, const uint8_t* row, uint32_t* out, size_t count,
             const uint32_t colours[256]) {
  const bool wide = d->bitDepth == 16;
  switch (d->colourType) {
    case 0:
      if (wide) return emitGrey16(d, row, out, count);
      [[fallthrough]];
    case 3:
      if (d->bitDepth == 8) return emitIndexed8(row, out, count, colours);
      if (d->bitDepth == 4) return emitPacked<4>(row, out, count, colours);
      if (d->bitDepth == 2) return emitPacked<2>(row, out, count, colours);
      return emitPacked<1>(row, out, count, colours);
    case 2:
      return wide ? emitRgb16(d, row, out, count) : emitRgb8(d, row, out, count);
    case 4:
      return emitGreyAlpha(row, out, count, wide ? 2 : 1);
    default:
      return wide ? emitRgba16(row, out, count) : emitRgba8(row, out, count);
  }
}

// The geometry fits in 32 bits: pngHeaderValid refused every picture whose block does not.
void writeHeader(const PngDecoder* d, Image* picture) {
  initImageHeader(picture, static_cast<uint32_t>(d->width), static_cast<uint32_t>(d->height),
                  static_cast<uint32_t>(pngPicturePitch(d)));
}

// The picture: the block that already holds the inflated data when pngInflate placed it there
// (taken over from the decoder), else a block of its own. Neither is cleared beforehand: the
// passes write every pixel once, and the row padding is set to 0 here for a block of its own and,
// in the shared block, where inflated data lay, as each row is written.
Image* takePicture(PngDecoder* d) {
  Image* picture = nullptr;
  if (d->dataBlock != nullptr) {
    picture = reinterpret_cast<Image*>(d->dataBlock);
    d->dataBlock = nullptr;
    d->data = nullptr;
    d->dataSize = 0;
    writeHeader(d, picture);
    return picture;
  }
  const uint64_t size = pngPictureSize(d);
  if (size > UINT32_MAX) return nullptr;
  picture = static_cast<Image*>(std::malloc(size));
  if (picture == nullptr) return nullptr;
  writeHeader(d, picture);
  const size_t padding = picture->pitch - 4 * size_t{picture->width};
  for (uint32_t y = 0; padding != 0 && y < picture->height; ++y) {
    std::memset(imageRow(picture, y) + picture->width, 0, padding);
  }
  return picture;
}

constexpr size_t ROW_LEAD = 16;   // zero bytes before each scanline row, the missing neighbours
constexpr size_t ROW_SLACK = 16;  // bytes after each row that whole-word stores may spill into

}  // namespace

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
      prediction = (left + up) / 2;
      break;
    case 4:
      prediction = paeth(left, up, upperLeft);
      break;
    default:
      break;
  }
  *byte = static_cast<uint8_t>(*byte + prediction);
  return 0;
}

void pngEmitPixels(const PngDecoder* d, Image* picture, const uint8_t* last, int32_t* x, int32_t y,
                   int32_t xStep) {
  const bool keyed = d->hasTransparency != 0;
  if (d->bitDepth < 8) {
    const int depth = d->bitDepth;
    const int samples = 8 / depth;
    const uint32_t max = static_cast<uint32_t>(std::pow(2.0, depth) - 1.0);
    for (int j = 0; j < samples; ++j) {
      const uint32_t v = (uint32_t{*last} >> ((samples - 1 - j) * depth)) & max;
      if (*x < d->width) {
        uint32_t colour;
        if (d->colourType == 3) {
          const uint8_t* entry = d->palette[v];
          colour = argb(keyed ? d->paletteAlpha[v] : 255, entry[0], entry[1], entry[2]);
        } else {
          const uint32_t g = v * (255 / max);
          colour = argb(keyed && v == d->greyKey ? 0 : 255, g, g, g);
        }
        *pixelAt(picture, *x, y) = colour;
      }
      *x += xStep;
    }
    return;
  }
  const uint8_t* p = last - (d->bytesPerPixel - 1);
  const bool wide = d->bitDepth == 16;
  uint32_t colour = 0;
  switch (d->colourType) {
    case 0: {
      const uint32_t v = wide ? load16(p) : p[0];
      colour = argb(keyed && v == d->greyKey ? 0 : 255, p[0], p[0], p[0]);
      break;
    }
    case 2: {
      const int s = wide ? 2 : 1;
      const uint32_t r = wide ? load16(p) : p[0];
      const uint32_t g = wide ? load16(p + s) : p[s];
      const uint32_t b = wide ? load16(p + 2 * s) : p[2 * s];
      const bool clear = keyed && r == d->redKey && g == d->greenKey && b == d->blueKey;
      colour = argb(clear ? 0 : 255, p[0], p[s], p[2 * s]);
      break;
    }
    case 3: {
      const uint8_t* entry = d->palette[p[0]];
      colour = argb(keyed ? d->paletteAlpha[p[0]] : 255, entry[0], entry[1], entry[2]);
      break;
    }
    case 4: {
      const int s = wide ? 2 : 1;
      colour = argb(p[s], p[0], p[0], p[0]);
      break;
    }
    default: {
      const int s = wide ? 2 : 1;
      colour = argb(p[3 * s], p[0], p[s], p[2 * s]);
      break;
    }
  }
  *pixelAt(picture, *x, y) = colour;
  *x += xStep;
}

Image* pngDecodePixels(PngDecoder* d) {
  if (d->headerReady == 0) return nullptr;
  const int passes = d->interlaceMethod == 1 ? 7 : 1;
  uint64_t longestRow = 0;
  for (int pass = 1; pass <= passes; ++pass) {
    const uint64_t rowBytes = pngPassRowBytes(d, pass);
    if (rowBytes > longestRow) longestRow = rowBytes;
  }
  const uint64_t expected = pngInflatedSize(d);
  if (d->data == nullptr || d->dataSize != expected || longestRow < 2) return nullptr;

  // In place of a copy of all the inflated data, three scanline rows (two being rebuilt and the
  // one above them) and, for interlaced images, one row of colours to spread over the picture. The
  // inflated bytes are only read; in a shared block the picture later covers those already read.
  const size_t rowSpan =
      (ROW_LEAD + static_cast<size_t>(longestRow) + ROW_SLACK + 15) & ~size_t{15};
  const size_t spreadWords = passes == 7 ? static_cast<size_t>(d->width) : 0;
  auto* work = static_cast<uint8_t*>(std::calloc(1, 3 * rowSpan + 4 * spreadWords));
  if (work == nullptr) {
    pngFail(d, PngFailure::Memory);
    return nullptr;
  }
  const uint8_t* in = d->data;
  const bool shared = d->dataBlock != nullptr;
  Image* picture = takePicture(d);
  if (picture == nullptr) {
    std::free(work);
    pngFail(d, PngFailure::Memory);
    return nullptr;
  }
  uint32_t colours[256] = {};
  if (d->bitDepth <= 8 && (d->colourType == 0 || d->colourType == 3)) sampleColours(d, colours);
  auto* spread = reinterpret_cast<uint32_t*>(work + 3 * rowSpan);
  // In a shared block, the padding of a row may hold inflated bytes already read; it must be 0.
  const size_t padding = shared ? picture->pitch - 4 * size_t{picture->width} : 0;

  for (int pass = 1; pass <= passes; ++pass) {
    const size_t rowBytes = static_cast<size_t>(pngPassRowBytes(d, pass));
    if (rowBytes == 0) continue;
    const size_t columns = static_cast<size_t>(pngPassColumns(d, pass));
    const uint64_t rows = pngPassRows(d, pass);
    const PngPass geometry = pngPass(d, pass);
    const auto emit = [&](const uint8_t* rebuilt, uint64_t y) {
      uint32_t* target = imageRow(picture, static_cast<uint32_t>(y));
      if (passes == 1) {
        emitRow(d, rebuilt, target, columns, colours);
        if (padding != 0) std::memset(target + columns, 0, padding);
        return;
      }
      if (geometry.columnStep == 1) {  // the last pass fills whole rows
        emitRow(d, rebuilt, target + geometry.startColumn, columns, colours);
        return;
      }
      emitRow(d, rebuilt, spread, columns, colours);
      for (size_t j = 0; j < columns; ++j) {
        target[geometry.startColumn + j * geometry.columnStep] = spread[j];
      }
    };
    uint8_t* current = work + ROW_LEAD;
    uint8_t* next = work + rowSpan + ROW_LEAD;
    uint8_t* previous = work + 2 * rowSpan + ROW_LEAD;
    std::memset(previous, 0, rowBytes);
    uint64_t m = 0;
    uint64_t y = geometry.startRow;
    while (m < rows) {
      const uint8_t filter = in[0];
      if (filter > 4) {
        std::free(work);
        std::free(picture);
        pngFail(d, PngFailure::Filter);
        return nullptr;
      }
      if (m + 1 < rows && in[rowBytes] <= 4 &&
          unfilterTwoRows(current, next, in + 1, in + rowBytes + 1, previous, rowBytes - 1, filter,
                          in[rowBytes], d->bytesPerPixel)) {
        emit(current, y);
        emit(next, y + geometry.rowStep);
        in += 2 * rowBytes;
        m += 2;
        y += 2 * uint64_t{geometry.rowStep};
        uint8_t* free = previous;
        previous = next;
        next = free;
        continue;
      }
      unfilterRow(current, in + 1, previous, rowBytes - 1, filter, d->bytesPerPixel);
      emit(current, y);
      in += rowBytes;
      m += 1;
      y += geometry.rowStep;
      uint8_t* done = current;
      current = previous;
      previous = done;
    }
  }
  std::free(work);
  if (shared) {
    // Let go of the part of the block past the picture, which held the end of the inflated data.
    const size_t size = IMAGE_HEADER_SIZE + size_t{picture->pitch} * picture->height;
    if (auto* smaller = static_cast<Image*>(std::realloc(picture, size))) picture = smaller;
  }
  return picture;
}
