// Row conversions between the loaders' sample layouts and the screen's 0xAARRGGBB words. The
// 24 -> 32 path carries every JPEG scanline, so it is written for speed.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/video/pixel_rows.h"

// Byte shuffles of SSSE3 and AVX2, compiled for those processors alone and chosen at run time;
// every other build uses the portable loops.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define OKLOPNIK_X86_SHUFFLES 1
#include <immintrin.h>
#endif

namespace {

inline uint32_t load32(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

inline void store32(uint8_t* bytes, uint32_t word) {
  std::memcpy(bytes, &word, 4);
}

// Blue, green, red in memory are already the low three bytes of the screen's word. On a
// little-endian host four pixels come from three 32-bit loads.
void bgr24ToWordsPortable(const uint8_t* source, uint8_t* destination, int count) {
  int i = 0;
  for (; std::endian::native == std::endian::little && i + 4 <= count; i += 4) {
    const uint32_t w0 = load32(source + 3 * i);      // b0 g0 r0 b1
    const uint32_t w1 = load32(source + 3 * i + 4);  // g1 r1 b2 g2
    const uint32_t w2 = load32(source + 3 * i + 8);  // r2 b3 g3 r3
    store32(destination + 4 * i, 0xFF000000u | w0);
    store32(destination + 4 * i + 4, 0xFF000000u | w0 >> 24 | w1 << 8);
    store32(destination + 4 * i + 8, 0xFF000000u | w1 >> 16 | w2 << 16);
    store32(destination + 4 * i + 12, 0xFF000000u | w2 >> 8);
  }
  for (; i < count; ++i) {
    const uint8_t* s = source + 3 * i;
    store32(destination + 4 * i, 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]);
  }
}

void rgb24ToWordsPortable(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = source + 3 * i;
    store32(destination + 4 * i, 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]);
  }
}

#if defined(OKLOPNIK_X86_SHUFFLES)
// One byte shuffle turns four packed 3-byte pixels into four words; the alpha byte is or-ed in.
// The shuffle reads 16 source bytes for 12 used ones, so the loops stop while at least four
// bytes remain beyond the pixels they convert and leave the tail to the portable loop.
template <bool RGB>
__attribute__((target("ssse3"))) void rows24To32Ssse3(const uint8_t* source, uint8_t* destination,
                                                      int count) {
  const __m128i order = RGB ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                            : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i));
    const __m128i words = _mm_or_si128(_mm_shuffle_epi8(packed, order), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), words);
  }
  (RGB ? rgb24ToWordsPortable : bgr24ToWordsPortable)(source + 3 * i, destination + 4 * i,
                                                      count - i);
}

template <bool RGB>
__attribute__((target("avx2"))) void rows24To32Avx2(const uint8_t* source, uint8_t* destination,
                                                    int count) {
  const __m256i order =
      RGB ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1, 5,
                             4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
          : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                             4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  // A few pixels one by one until the stores are 32-byte aligned: a store that straddles two
  // cache lines costs as much as two.
  int i = 0;
  const auto row24 = RGB ? rgb24ToWordsPortable : bgr24ToWordsPortable;
  const int head = int(((32 - reinterpret_cast<uintptr_t>(destination) % 32) % 32) / 4);
  if (reinterpret_cast<uintptr_t>(destination) % 4 == 0 && head + 10 <= count) {
    row24(source, destination, head);
    i = head;
  }
  // Eight pixels a shuffle, 12 source bytes into each 128-bit lane; sixteen pixels a step while
  // the row lasts, so that the loop's own count and branch are shared by 64 bytes of output.
  for (; i + 18 <= count; i += 16) {
    const uint8_t* s = source + 3 * i;
    const __m256i first = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    const __m256i second = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 36)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * i),
                        _mm256_or_si256(_mm256_shuffle_epi8(first, order), alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * i + 32),
                        _mm256_or_si256(_mm256_shuffle_epi8(second, order), alpha));
  }
  for (; i + 10 <= count; i += 8) {
    const uint8_t* s = source + 3 * i;
    const __m256i packed = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * i),
                        _mm256_or_si256(_mm256_shuffle_epi8(packed, order), alpha));
  }
  row24(source + 3 * i, destination + 4 * i, count - i);
}
#endif

std::vector<platform::Rows24To32> findRows24To32() {
  std::vector<platform::Rows24To32> found;
#if defined(OKLOPNIK_X86_SHUFFLES)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    found.push_back({"avx2", rows24To32Avx2<true>, rows24To32Avx2<false>});
  }
  if (__builtin_cpu_supports("ssse3")) {
    found.push_back({"ssse3", rows24To32Ssse3<true>, rows24To32Ssse3<false>});
  }
#endif
  found.push_back({"portable", rgb24ToWordsPortable, bgr24ToWordsPortable});
  return found;
}

const platform::Rows24To32& rows24To32() {
  static const platform::Rows24To32 chosen = platform::rows24To32Variants().front();
  return chosen;
}

// A 24-bit destination is always blue, green, red: the screen's own byte order.
void wordsToBgr24(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t word = load32(source + 4 * i);
    destination[3 * i] = uint8_t(word);
    destination[3 * i + 1] = uint8_t(word >> 8);
    destination[3 * i + 2] = uint8_t(word >> 16);
  }
}

void swap24(const uint8_t* source, uint8_t* destination, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t first = source[3 * i];
    const uint8_t middle = source[3 * i + 1];
    const uint8_t last = source[3 * i + 2];
    destination[3 * i] = last;
    destination[3 * i + 1] = middle;
    destination[3 * i + 2] = first;
  }
}

}  // namespace

namespace platform {

const std::vector<Rows24To32>& rows24To32Variants() {
  static const std::vector<Rows24To32> variants = findRows24To32();
  return variants;
}

}  // namespace platform

int convertPixelRow(const uint8_t* source, int sourceBits, uint8_t* destination,
                    int destinationBits, int pixelCount, bool sourceRgbOrder) {
  const bool known =
      (sourceBits == 24 || sourceBits == 32) && (destinationBits == 24 || destinationBits == 32);
  if (!known) return 1;
  if (pixelCount <= 0 || source == nullptr || destination == nullptr) return 0;
  const size_t count = size_t(pixelCount);
  if (sourceBits == 24 && destinationBits == 32) {
    (sourceRgbOrder ? rows24To32().rgb : rows24To32().bgr)(source, destination, pixelCount);
  } else if (sourceBits == 32 && destinationBits == 32) {
    std::memmove(destination, source, count * 4);
  } else if (sourceBits == 32) {
    wordsToBgr24(source, destination, pixelCount);
  } else if (sourceRgbOrder) {
    swap24(source, destination, pixelCount);
  } else {
    std::memmove(destination, source, count * 3);
  }
  return 0;
}
