// What the fuzz targets of loaders that read files share: a file of this process's own for each
// input, and the check that a picture's row padding is as the loaders leave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_type/image.h"

namespace testsupport {

// Writes one input to this process's input file in the temporary folder, named once with suffix
// (the loaders choose by the name's ending) and removed at exit, and gives its path. Aborts when
// the file can't be written: a fuzzer that can't hand over its input finds nothing.
const char* writeFuzzInput(const uint8_t* data, size_t size, const char* suffix);

// Whether every word after the last pixel of every row, up to the next row, is MASK_COLOR.
bool paddingIsMaskColour(const Image* image);

}  // namespace testsupport
