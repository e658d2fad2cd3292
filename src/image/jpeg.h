// JPEG pictures through libjpeg.
#pragma once

#include "image/image.h"

// A new image of the decoded size, or null for a file that can't be opened or decoded.
Image* loadJpeg(const char* fileName);
