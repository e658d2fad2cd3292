#include "sprite/rotate_avx2.h"

#ifdef OKLOPNIK_SPRITE_AVX2

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "image/image.h"

bool hasAvx2() {
  return __builtin_cpu_supports("avx2");
}

#define AVX2 __attribute__((target("avx2")))

namespace {

// Columns whose products x * bx and x * by are formed once and reused on every row.
constexpr uint32_t STRIP = 64;

// As in the portable loop: adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to a whole
// number, ties to even, and leaves that number in two's complement in its low 32 bits. It is one
// add, where a conversion instruction costs more here.
constexpr double ROUNDING_BIAS = 6755399441055744.0;

// Within each group of eight columns the products are stored in the order 0 1 4 5 2 3 6 7:
// the shuffle that gathers the low halves of two vectors of four doubles works within 128-bit
// lanes, and this order makes it give the eight whole numbers in column order.
constexpr uint32_t STORED_COLUMN[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// The rounded positions of eight columns on one row: column + row in double, as the portable
// loop forms them, then rounded.
AVX2 inline __m256i roundedPositions(const double* columns, __m256d row) {
  const __m256d bias = _mm256_set1_pd(ROUNDING_BIAS);
  const __m256d low = _mm256_add_pd(_mm256_add_pd(_mm256_load_pd(columns), row), bias);
  const __m256d high = _mm256_add_pd(_mm256_add_pd(_mm256_load_pd(columns + 4), row), bias);
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castpd_ps(low), _mm256_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
}

// All-ones in the lanes at or past limit as unsigned numbers, which puts the negative positions
// there too.
AVX2 inline __m256i atOrPast(__m256i position, __m256i limit) {
  return _mm256_cmpeq_epi32(_mm256_max_epu32(position, limit), position);
}

// The eight source words at the given indices, loaded into the lanes one by one, the indices
// taken out two at a time. On the Zen 3 processors this was measured on, AVX2's gather
// instruction took longer than these eight plain loads.
AVX2 inline __m256i fetch(const uint32_t* source, __m256i index) {
  const __m128i lowIndices = _mm256_castsi256_si128(index);
  const __m128i highIndices = _mm256_extracti128_si256(index, 1);
  const auto pair0 = static_cast<uint64_t>(_mm_cvtsi128_si64(lowIndices));
  const auto pair1 = static_cast<uint64_t>(_mm_extract_epi64(lowIndices, 1));
  const auto pair2 = static_cast<uint64_t>(_mm_cvtsi128_si64(highIndices));
  const auto pair3 = static_cast<uint64_t>(_mm_extract_epi64(highIndices, 1));
  const auto word = [source](uint64_t at) { return static_cast<int>(source[at]); };
  __m128i low = _mm_cvtsi32_si128(word(pair0 & 0xFFFFFFFFu));
  low = _mm_insert_epi32(low, word(pair0 >> 32), 1);
  low = _mm_insert_epi32(low, word(pair1 & 0xFFFFFFFFu), 2);
  low = _mm_insert_epi32(low, word(pair1 >> 32), 3);
  __m128i high = _mm_cvtsi32_si128(word(pair2 & 0xFFFFFFFFu));
  high = _mm_insert_epi32(high, word(pair2 >> 32), 1);
  high = _mm_insert_epi32(high, word(pair3 & 0xFFFFFFFFu), 2);
  high = _mm_insert_epi32(high, word(pair3 >> 32), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The lanes whose position lies outside the source. With a square source one comparison of the
// larger coordinate serves for both, which the game's sprites, all square, gain from.
template <bool SQUARE>
AVX2 inline __m256i outsideLanes(__m256i sx, __m256i sy, __m256i width, __m256i height) {
  if constexpr (SQUARE) {
    return atOrPast(_mm256_max_epu32(sx, sy), width);
  } else {
    return _mm256_or_si256(atOrPast(sx, width), atOrPast(sy, height));
  }
}

template <bool SQUARE>
AVX2 void turnWords(const Walk& walk, const uint32_t* sourceWords, uint32_t sourcePitchWords,
                    uint32_t* destinationWords, uint32_t destinationPitchWords, uint32_t columns,
                    uint32_t rows) {
  const __m256i width = _mm256_set1_epi32(static_cast<int>(walk.width));
  const __m256i height = _mm256_set1_epi32(static_cast<int>(walk.height));
  const __m256i pitch = _mm256_set1_epi32(static_cast<int>(sourcePitchWords));
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(MASK_COLOR));
  const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);

  alignas(32) double columnX[STRIP];
  alignas(32) double columnY[STRIP];
  for (uint32_t stripStart = 0; stripStart < columns; stripStart += STRIP) {
    const uint32_t stripWidth = std::min(STRIP, columns - stripStart);
    // A last group that reaches past the strip gets positions for its extra columns too, so that
    // every lane holds a defined value; those lanes are not stored, and they read the source only
    // where their position lies inside it.
    const uint32_t padded = (stripWidth + 7) & ~7u;
    for (uint32_t k = 0; k < padded; ++k) {
      const double x = static_cast<double>(stripStart + (k & ~7u) + STORED_COLUMN[k & 7]);
      columnX[k] = x * walk.bx;
      columnY[k] = x * walk.by;
    }
    const __m256i lastLanes = _mm256_cmpgt_epi32(
        _mm256_set1_epi32(static_cast<int>(stripWidth - (padded - 8))), laneNumbers);

    for (uint32_t y = 0; y < rows; ++y) {
      const RowStart start = rowStart(walk, y);
      const __m256d rowX = _mm256_set1_pd(static_cast<double>(start.x));
      const __m256d rowY = _mm256_set1_pd(static_cast<double>(start.y));
      uint32_t* out = destinationWords + size_t{y} * destinationPitchWords + stripStart;
      for (uint32_t k = 0; k < padded; k += 8) {
        const __m256i sx = roundedPositions(columnX + k, rowX);
        const __m256i sy = roundedPositions(columnY + k, rowY);
        const __m256i outside = outsideLanes<SQUARE>(sx, sy, width, height);
        // Outside lanes read word 0 and take the mask colour afterwards, which costs less than
        // telling them apart one by one.
        const __m256i index =
            _mm256_andnot_si256(outside, _mm256_add_epi32(_mm256_mullo_epi32(sy, pitch), sx));
        const __m256i pixels = _mm256_blendv_epi8(fetch(sourceWords, index), mask, outside);
        if (k + 8 <= stripWidth) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), pixels);
        } else {
          _mm256_maskstore_epi32(reinterpret_cast<int*>(out + k), lastLanes, pixels);
        }
      }
    }
  }
}

}  // namespace

void turnWordsAvx2(const Walk& walk, const uint32_t* sourceWords, uint32_t sourcePitchWords,
                   uint32_t* destinationWords, uint32_t destinationPitchWords, uint32_t columns,
                   uint32_t rows) {
  if (walk.width == walk.height) {
    turnWords<true>(walk, sourceWords, sourcePitchWords, destinationWords, destinationPitchWords,
                    columns, rows);
  } else {
    turnWords<false>(walk, sourceWords, sourcePitchWords, destinationWords, destinationPitchWords,
                     columns, rows);
  }
}

#endif
