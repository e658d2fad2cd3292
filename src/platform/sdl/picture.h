// Where the 640 x 480 picture goes on the SDL backend's output, and how it is scaled there.
// Private to platform_sdl; no SDL call, only its rectangle type.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/screen_state.h"

namespace platform {

// The picture's place on an output of this many pixels: centred, its aspect kept, scaled by the
// largest whole factor that fits; on an output smaller than the picture, scaled down to the largest
// size that fits. The rest of the output is border. An empty output gives an empty rectangle.
SDL_Rect pictureRect(int outputWidth, int outputHeight);

// Nearest-pixel scaling of the screen to a picture of width x height: every output pixel shows the
// screen pixel under its centre, so whole factors repeat each pixel exactly and nothing is
// smeared across an edge.
struct PictureScaler {
  int width = 0;
  int height = 0;
  std::vector<int> sourceColumn;  // per output column
  std::vector<int> sourceRow;     // per output row
};

void planScaling(PictureScaler& scaler, int width, int height);

// Writes the output rows whose screen rows are marked in rowChanged (all rows when it is null)
// into target, the picture's top-left pixel, rows pitch bytes apart, as opaque 0xFFRRGGBB words.
// Appends each run of written rows to runs as a rectangle at (left, top) + its place in the
// picture.
void scaleRows(const PictureScaler& scaler, const uint32_t* screen, const bool* rowChanged,
               uint8_t* target, int pitch, int left, int top, std::vector<SDL_Rect>& runs);

}  // namespace platform
