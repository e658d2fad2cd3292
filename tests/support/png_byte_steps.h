// The PNG decoder's pixel stage one byte at a time, as the PNG standard defines it: the reference
// that the decoder's whole-scanline loops are tested and fuzzed against (png_reference.h runs a
// whole decode on it). The decoder itself never calls these.
#pragma once

#include <cstdint>

#include "image/png/png_decoder.h"

// Undoes the filter of one byte in place: i counts the bytes of the scanline after its filter
// byte, m the scanlines of the pass. 1 for a filter type above 4.
int pngUnfilterByte(uint8_t* byte, uint8_t filterType, uint32_t i, uint32_t m, uint32_t rowBytes,
                    int32_t bytesPerPixel);
// Stores the pixel that ends at `last` (or, below 8 bits, every sample of that byte) at (x, y) and
// moves x on by xStep per sample.
void pngEmitPixels(const PngDecoder* decoder, Image* picture, const uint8_t* last, int32_t* x,
                   int32_t y, int32_t xStep);
