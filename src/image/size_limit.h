// The size limit now stands on the ground floor beside the Image record; this name is kept only
// until the JPEG loader includes it from there.
#pragma once

#include "image_type/size_limit.h"
