// Picture files in, Images out. The decoder is chosen by the last three letters of the name alone.
#pragma once

#include "image/size_limit.h"
#include "image_type/image.h"

// "bmp", "png" or "jpg" in any case, as the name's last three characters; anything else gives null,
// and so does a picture beyond imageSizeLimit(). The caller owns the result.
Image* loadImage(const char* fileName);

// Reads the size from the file's header, makes the image and lets the graphics service decode the
// pixels into it from the same open file. A file the service refuses still gives an image of the
// header's size, MASK_COLOR where nothing was decoded.
Image* loadBmp(const char* fileName);
