// The PNG decoder's entry points. The steps of the decode are in png_decoder.h.
#pragma once

#include <cstdint>

#include "image_type/image.h"

// Reads the whole file and decodes it; null for anything that is not a PNG this decoder accepts.
Image* loadPng(const char* fileName);

// Decodes a PNG held in memory. The picture is made by the decoder itself: rows rounded up to 32
// bytes, padding zero. Null on any fault, and for a picture beyond imageSizeLimit() pixels.
Image* decodePng(const uint8_t* bytes, int32_t length);
