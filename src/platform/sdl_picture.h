// Where the 640 x 480 picture goes on the SDL backend's output. Private to platform_sdl.
#pragma once

#include <SDL.h>

namespace platform {

// The picture's place on an output of this many pixels: centred, its aspect kept, scaled by the
// largest whole factor that fits; on an output smaller than the picture, scaled down to the largest
// size that fits. The rest of the output is border. An empty output gives an empty rectangle.
SDL_Rect pictureRect(int outputWidth, int outputHeight);

}  // namespace platform
