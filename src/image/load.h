// Picture files in, Images out. The decoder is chosen by the last three letters of the name alone.
#pragma once

#include "image_type/image.h"
#include "image_type/size_limit.h"

// "bmp", "png" or "jpg" in any case, as the name's last three characters; anything else gives null,
// and so does a picture beyond imageSizeLimit(). The caller owns the result. A BMP or JPEG file is
// read front to back once, so a pipe serves as well as a file.
Image* loadImage(const char* fileName);

// One of the game's own pictures, as loadImage reads it but from a plain file only and within
// SPRITE_SIZE_LIMIT pixels as well. Whatever else stands at the name (a pipe, a device, a folder)
// is refused without waiting on it, with one line on stderr that names it.
Image* loadSprite(const char* fileName);

// Opens the file for the graphics service, which reads the size from its header, makes the image
// and decodes the pixels into it (decodeBmpFile). A file the service refuses still gives an image
// of the header's size, MASK_COLOR where nothing was decoded.
Image* loadBmp(const char* fileName);
