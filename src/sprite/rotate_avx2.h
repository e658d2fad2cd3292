// The rotation of 4-byte pixels with AVX2, eight pixels at a time; built on x86-64 only.
#pragma once

#include <cstdint>

#include "sprite/rotate_walk.h"

#if defined(__x86_64__) && !defined(OKLOPNIK_SPRITE_BASELINE_ONLY)
#define OKLOPNIK_SPRITE_AVX2 1

// Whether the processor we run on has AVX2.
bool hasAvx2();

// Fills the top-left columns x rows of destinationWords with the turned source, pixel for pixel
// as the portable loop does. The same limits apply: no side of the source above 2^28, so that
// every position lies within (-2^30, 2^30), and every source index within INT32_MAX.
void turnWordsAvx2(const Walk& walk, const uint32_t* sourceWords, uint32_t sourcePitchWords,
                   uint32_t* destinationWords, uint32_t destinationPitchWords, uint32_t columns,
                   uint32_t rows);
#endif
