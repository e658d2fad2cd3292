// Undoing the scanline filters a whole scanline at a time (png_unfilter.cpp), for the pixel stage.
// Every loop gives exactly what the tests' pngUnfilterByte gives, byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Zero bytes that must stand before every row handed to the loops (`out` and `prev`): the missing
// left and upper-left neighbours of a scanline's first pixel read from them as 0, as the filters
// define, without a branch. Eight would do; sixteen keep the rows aligned.
inline constexpr size_t PNG_ROW_LEAD = 16;

// Rebuilds the n bytes of one scanline (raw, after its filter byte) into out, from prev, the
// rebuilt scanline above it: all zero for the first scanline of a pass, which is what "no row
// above" means. The filter type is at most 4.
void pngUnfilterRow(uint8_t* out, const uint8_t* raw, const uint8_t* prev, size_t n, uint8_t filter,
                    int32_t bytesPerPixel);

// Rebuilds two consecutive scanlines of a pass together when both use a filter that looks left
// and the pixels suit the vector loops; false (nothing done) otherwise.
bool pngUnfilterTwoRows(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                        const uint8_t* prev, size_t n, uint8_t upperFilter, uint8_t lowerFilter,
                        int32_t bytesPerPixel);
