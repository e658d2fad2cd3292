// Drawing one image onto the screen or onto another image: the copy of the game's tiles and
// sprites, three hundred and more a frame, so the inner loops are plain row copies.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graphics.h"
#include "platform/screen_access.h"
#include "platform/screen_state.h"

namespace {

// Where a drawing call writes: rows of 32-bit words `pitch` bytes apart.
struct Target {
  uint8_t* base;
  int64_t width;
  int64_t height;
  size_t pitch;
};

// The rectangle of the target actually written, in target rows and columns.
struct Drawn {
  int64_t firstRow;
  int64_t lastRow;  // firstRow > lastRow: nothing written
};

// A position rounded half away from zero. Positions that are not numbers or lie beyond any image's
// reach count as outside (false).
bool roundPosition(float value, int64_t* rounded) {
  const float r = std::round(value);
  // 2^40 is far beyond every image size (at most 2^32) yet well inside int64.
  constexpr float LIMIT = 1099511627776.0f;
  if (!(r > -LIMIT && r < LIMIT)) return false;
  *rounded = int64_t(r);
  return true;
}

bool usable(const Image* image) {
  return image != nullptr && image->bytesPerPixel == 4 &&
         uint64_t(image->pitch) >= uint64_t(image->width) * 4u;
}

// Rows of the game's 32-pixel tiles and 48-pixel canvases, three hundred and more a frame, are
// copied with their length known to the compiler, inline; a library call for each 128-byte row
// costs more than the copy itself.
template <size_t BYTES>
void copyRowOf(uint32_t* destination, const uint32_t* source) {
  std::memcpy(destination, source, BYTES);
}

void copyOpaque(uint32_t* destination, const uint32_t* source, int64_t count) {
  if (count == 32) return copyRowOf<32 * 4>(destination, source);
  if (count == 48) return copyRowOf<48 * 4>(destination, source);
  std::memcpy(destination, source, size_t(count) * 4);
}

// Written as a select over every pixel, not a branch around the store, so that the compiler can
// turn the row into vector blends.
void copyTransparent(uint32_t* destination, const uint32_t* source, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t colour = source[i] & 0x00FFFFFFu;
    destination[i] = colour == MASK_RGB ? destination[i] : colour;
  }
}

Drawn drawOnto(const Target& target, const Image* image, float x, float y, DrawMode mode) {
  Drawn none{0, -1};
  if (!usable(image)) return none;
  int64_t left = 0;
  int64_t top = 0;
  if (!roundPosition(x, &left) || !roundPosition(y, &top)) return none;

  // Clip the image's rectangle [left, left + width) x [top, top + height) to the target.
  const int64_t sourceX = left < 0 ? -left : 0;
  const int64_t sourceY = top < 0 ? -top : 0;
  const int64_t destX = left + sourceX;
  const int64_t destY = top + sourceY;
  const int64_t columns = std::min<int64_t>(int64_t(image->width) - sourceX, target.width - destX);
  const int64_t rows = std::min<int64_t>(int64_t(image->height) - sourceY, target.height - destY);
  if (columns <= 0 || rows <= 0) return none;

  const uint8_t* from =
      reinterpret_cast<const uint8_t*>(imageRow(image, uint32_t(sourceY))) + size_t(sourceX) * 4;
  uint8_t* to = target.base + size_t(destY) * target.pitch + size_t(destX) * 4;
  for (int64_t row = 0; row < rows; ++row) {
    const uint32_t* sourceRow = reinterpret_cast<const uint32_t*>(from);
    uint32_t* destinationRow = reinterpret_cast<uint32_t*>(to);
    if (mode == DRAW_TRANSPARENT) {
      copyTransparent(destinationRow, sourceRow, columns);
    } else {
      copyOpaque(destinationRow, sourceRow, columns);
    }
    from += image->pitch;
    to += target.pitch;
  }
  return Drawn{destY, destY + rows - 1};
}

}  // namespace

void drawImage(const Image* image, float x, float y, DrawMode mode) {
  if (image == nullptr) return;
  platform::SharedScreen& screen = platform::sharedScreen();
  const Target target{reinterpret_cast<uint8_t*>(screen.pixels), platform::SCREEN_WIDTH,
                      platform::SCREEN_HEIGHT, size_t{platform::SCREEN_WIDTH} * 4};
  platform::ScreenCallGuard guard;
  const Drawn drawn = drawOnto(target, image, x, y, mode);
  if (drawn.firstRow <= drawn.lastRow) {
    platform::markRowsChanged(int(drawn.firstRow), int(drawn.lastRow));
  }
}

void drawImageOnto(Image* target, const Image* image, float x, float y, DrawMode mode) {
  if (!usable(target)) return;
  const Target onto{reinterpret_cast<uint8_t*>(imageRow(target, 0)), int64_t(target->width),
                    int64_t(target->height), target->pitch};
  if (target != image) {
    drawOnto(onto, image, x, y, mode);
    return;
  }
  // An image drawn onto itself is drawn from a copy, so that every pixel comes from the picture as
  // it was before the call, whichever way the rows and columns overlap.
  const size_t blockBytes = IMAGE_HEADER_SIZE + size_t(image->height) * image->pitch;
  Image* copy = static_cast<Image*>(std::malloc(blockBytes));
  if (copy == nullptr) return;
  std::memcpy(copy, image, blockBytes);
  drawOnto(onto, copy, x, y, mode);
  std::free(copy);
}
