// Pictures out as PAM, the one format the tools write for other programs to read: imgdump's
// pictures and replay's screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes width x height 0xAARRGGBB words, rows starting pitch bytes apart, as PAM: the header (P7,
// WIDTH, HEIGHT, DEPTH 4, MAXVAL 255, TUPLTYPE RGB_ALPHA, ENDHDR), then R, G, B, A bytes for every
// pixel, rows in order, no padding. False when a write fails.
bool writePam(std::FILE* out, const uint32_t* firstRow, uint32_t width, uint32_t height,
              size_t pitch);
