// Redrawing a sprite turned by a whole number of degrees.
#pragma once

#include <cstdint>

#include "image_type/image.h"

// Turns source by heading degrees (counter-clockwise on screen as heading grows) about the centre
// of destination, by inverse mapping with nearest-pixel sampling, into the top-left
// source-width x source-height area of destination. Positions that fall outside the source become
// MASK_COLOR. Either image null: nothing happens. destination must be a different image, at least
// as large as source.
void rotateSprite(Image* destination, const Image* source, int32_t heading);
