#include "platform/sdl_picture.h"

#include <algorithm>
#include <cstdint>

#include "platform/backend.h"

namespace platform {

SDL_Rect pictureRect(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return SDL_Rect{0, 0, 0, 0};
  const int whole = std::min(outputWidth / SCREEN_WIDTH, outputHeight / SCREEN_HEIGHT);
  int width = SCREEN_WIDTH * whole;
  int height = SCREEN_HEIGHT * whole;
  if (whole == 0) {
    // No whole factor fits: the side that runs out first sets the size. 64-bit products, since an
    // output this small is no guarantee against silly sizes on the other side.
    const int64_t wide = int64_t{outputWidth} * SCREEN_HEIGHT;
    const int64_t tall = int64_t{outputHeight} * SCREEN_WIDTH;
    if (wide <= tall) {
      width = outputWidth;
      height = static_cast<int>(wide / SCREEN_WIDTH);
    } else {
      height = outputHeight;
      width = static_cast<int>(tall / SCREEN_HEIGHT);
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
  }
  return SDL_Rect{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

}  // namespace platform
