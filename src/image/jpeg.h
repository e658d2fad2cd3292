// JPEG pictures through libjpeg.
#pragma once

#include <cstdio>

#include "image_type/image.h"

// A new image of the decoded size, or null for a file that can't be opened or decoded, a picture
// beyond imageSizeLimit() pixels or a file of more than 100 scans.
Image* loadJpeg(const char* fileName);
// The same from a file open for reading, from where it stands; the file stays open.
Image* loadJpegFile(std::FILE* file);
