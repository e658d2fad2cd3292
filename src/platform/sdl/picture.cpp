#include "platform/sdl/picture.h"

#include <algorithm>
#include <cstdint>

#include "platform/screen_state.h"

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

void planScaling(PictureScaler& scaler, int width, int height) {
  scaler.width = std::max(width, 0);
  scaler.height = std::max(height, 0);
  scaler.sourceColumn.resize(static_cast<size_t>(scaler.width));
  scaler.sourceRow.resize(static_cast<size_t>(scaler.height));
  // The centre of output pixel i lies at (i + 1/2) * source / output in the source.
  for (int x = 0; x < scaler.width; ++x) {
    scaler.sourceColumn[static_cast<size_t>(x)] =
        static_cast<int>((int64_t{2} * x + 1) * SCREEN_WIDTH / (int64_t{2} * scaler.width));
  }
  for (int y = 0; y < scaler.height; ++y) {
    scaler.sourceRow[static_cast<size_t>(y)] =
        static_cast<int>((int64_t{2} * y + 1) * SCREEN_HEIGHT / (int64_t{2} * scaler.height));
  }
}

void scaleRows(const PictureScaler& scaler, const uint32_t* screen, const bool* rowChanged,
               uint8_t* target, int pitch, int left, int top, std::vector<SDL_Rect>& runs) {
  constexpr uint32_t OPAQUE = 0xFF000000u;
  int runStart = -1;
  for (int y = 0; y <= scaler.height; ++y) {
    const int source = y < scaler.height ? scaler.sourceRow[static_cast<size_t>(y)] : -1;
    const bool wanted = source >= 0 && (rowChanged == nullptr || rowChanged[source]);
    if (!wanted) {
      if (runStart >= 0) runs.push_back(SDL_Rect{left, top + runStart, scaler.width, y - runStart});
      runStart = -1;
      continue;
    }
    if (runStart < 0) runStart = y;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * pitch);
    if (y > runStart && scaler.sourceRow[static_cast<size_t>(y - 1)] == source) {
      // A repeat of the row above: the same words again.
      std::copy_n(reinterpret_cast<const uint32_t*>(target + static_cast<ptrdiff_t>(y - 1) * pitch),
                  scaler.width, out);
      continue;
    }
    const uint32_t* in = screen + static_cast<ptrdiff_t>(source) * SCREEN_WIDTH;
    for (int x = 0; x < scaler.width; ++x) {
      out[x] = in[scaler.sourceColumn[static_cast<size_t>(x)]] | OPAQUE;
    }
  }
}

}  // namespace platform
