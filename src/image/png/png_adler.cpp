// The Adler-32 check of the inflated data. zlib computes it over the whole output after the inflate
// with a loop that takes a byte at a time; for a picture of tens of megabytes that is a tenth of
// the decode. Here 32 bytes go through a few vector instructions where SSSE3 is there, and zlib's
// own adler32 covers the rest and every other processor.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "image/png/png_decoder.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define OKLOPNIK_PNG_ADLER_SSSE3 1
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t ADLER_BASE = 65521;
// zlib's bound: the most bytes after which the second sum, started below the base, still fits in
// 32 bits when every byte is 255.
constexpr size_t ADLER_RUN = 5552;

uint32_t adlerWithZlib(uint32_t adler, const uint8_t* bytes, size_t count) {
  // zlib takes lengths as uInt; a picture's data is below 4 GiB, but step anyway.
  while (count != 0) {
    const size_t step = std::min<size_t>(count, size_t{1} << 30);
    adler = static_cast<uint32_t>(adler32(adler, bytes, static_cast<uInt>(step)));
    bytes += step;
    count -= step;
  }
  return adler;
}

#if defined(OKLOPNIK_PNG_ADLER_SSSE3)
// The four 32-bit lanes added up.
__attribute__((target("ssse3"))) uint64_t laneSum(__m128i v) {
  const __m128i pairs = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128i all = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(all));
}

// For a block of 32 bytes d[0..31] and sums (a, b) before it, the sums after it are
// a + sum(d[i]) and b + 32a + sum((32 - i) d[i]). Over a run of blocks, each block's 32a is the
// running byte sum before it: the sum of those, times 32, is added once at the end of the run.
// Every lane total stays below the bound of a run of ADLER_RUN bytes, so nothing wraps.
__attribute__((target("ssse3"))) uint32_t adlerSsse3(const uint8_t* bytes, size_t count) {
  constexpr size_t BLOCK = 32;
  constexpr size_t BLOCKS_PER_RUN = ADLER_RUN / BLOCK;
  const __m128i firstWeights =
      _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i secondWeights =
      _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  uint32_t a = 1;
  uint32_t b = 0;
  while (count >= BLOCK) {
    const size_t blocks = std::min(count / BLOCK, BLOCKS_PER_RUN);
    count -= blocks * BLOCK;
    __m128i byteSums = zero;     // sum(d) so far in this run
    __m128i earlierSums = zero;  // over the blocks, the byte sum before each
    __m128i weighted = zero;     // sum((32 - i) d[i]) over the blocks
    for (size_t k = 0; k < blocks; ++k, bytes += BLOCK) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
      earlierSums = _mm_add_epi32(earlierSums, byteSums);
      byteSums = _mm_add_epi32(
          byteSums, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
      // Byte times weight in pairs: at most 2 x 255 x 32, well inside 16 bits.
      weighted =
          _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(first, firstWeights), ones));
      weighted =
          _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(second, secondWeights), ones));
    }
    const uint64_t newB =
        b + uint64_t{blocks * BLOCK} * a + BLOCK * laneSum(earlierSums) + laneSum(weighted);
    a = static_cast<uint32_t>((a + laneSum(byteSums)) % ADLER_BASE);
    b = static_cast<uint32_t>(newB % ADLER_BASE);
  }
  return adlerWithZlib(b << 16 | a, bytes, count);
}

bool haveSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
#endif

}  // namespace

uint32_t pngAdler32(const uint8_t* bytes, size_t count) {
#if defined(OKLOPNIK_PNG_ADLER_SSSE3)
  static const bool ssse3 = haveSsse3();
  if (ssse3) return adlerSsse3(bytes, count);
#endif
  return adlerWithZlib(1, bytes, count);
}
