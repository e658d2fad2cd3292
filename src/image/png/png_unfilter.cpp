// The unfilter kernels: a whole scanline of one filter type per call, one loop per filter type and
// pixel size, with SSE2 loops for pixels of 3 to 8 bytes where the processor has them, and the
// dispatch from a scanline's filter type and pixel size to its loop. The tests'
// pngUnfilterByte (tests/support/png_byte_steps.cpp) defines what every loop gives.
#include "image/png/png_unfilter.h"

#include <cstring>

#include "image/png/png_pixel_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The neighbours are indexed from pointers BPP bytes back, into the zero lead (PNG_ROW_LEAD), so
// that no index ever goes below 0.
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
    out[i] = static_cast<uint8_t>(raw[i] + pngPaeth(left[i], prev[i], upperLeft[i]));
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

}  // namespace

void pngUnfilterRow(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n, uint8_t filter,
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

bool pngUnfilterTwoRows(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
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
