/*
 * Loads the pictures of a match, lays out the arena's tiles at compile time and draws one frame
 * from a match state. A single MatchAssets record runs through it: loading fills it, drawing reads
 * its pictures and overwrites only the two canvases, and releasing frees it. Within a frame later
 * drawing covers earlier, so the arena goes first, then the tanks, then the shots. Nothing here
 * locks, clears or shows the screen; that is left to the caller.
 */
#include "match/draw.h"

#include <cstdio>

#include "image/load.h"
#include "platform/graphics.h"
#include "sprite/rotate.h"

// The margin leaves room to turn: a 32 x 32 picture at (8, 8) has its centre at (24, 24), the
// middle of the canvas, and its half-diagonal of about 22.6 pixels stays inside. The caller owns
// the result.
Image* composeFrame(const char* fileName) {
  Image* loaded = loadSprite(fileName);
  Image* frame = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  drawImageOnto(frame, loaded, 8.0f, 8.0f, DRAW_TRANSPARENT);
  destroyImage(loaded);
  return frame;
}

MatchAssets loadMatchAssets() {
  // No result is tested: a missing picture is a null image, and a null image draws nothing.
  MatchAssets assets{};
  assets.tankFrames[COLOUR_GREEN][0] = composeFrame("tank.bmp");
  assets.tankFrames[COLOUR_GREEN][1] = composeFrame("tank2.bmp");
  assets.tankFrames[COLOUR_BLUE][0] = composeFrame("tank3.bmp");
  assets.tankFrames[COLOUR_BLUE][1] = composeFrame("tank4.bmp");
  assets.canvases[COLOUR_GREEN] = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  assets.canvases[COLOUR_BLUE] = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  assets.bird = loadSprite("ptica.bmp");
  assets.borderTile = loadSprite("blok.bmp");
  assets.shot = loadSprite("metak.bmp");
  assets.innerTile = loadSprite("blok2.bmp");
  return assets;
}

void releaseMatchAssets(MatchAssets& assets) {
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    destroyImage(assets.tankFrames[colour][0]);
    destroyImage(assets.tankFrames[colour][1]);
    destroyImage(assets.canvases[colour]);
  }
  destroyImage(assets.bird);
  destroyImage(assets.borderTile);
  destroyImage(assets.shot);
  destroyImage(assets.innerTile);
  // Leaves null pointers, which draw nothing, in place of pointers to freed images.
  assets = MatchAssets{};
}

const Image* tankFrame(const MatchAssets& assets, TankColour colour, uint8_t animCounter) {
  // The counter may wrap from 255 to 0 without breaking the alternation, since 255 % 2 is 1 and 0
  // % 2 is 0.
  return assets.tankFrames[colour][animCounter % 2];
}

namespace {

// The bottom row and right column sit one pixel inside the grid and the inner tiles, drawn last,
// overlap them by that pixel; the screen's last row and column are never drawn.
constexpr std::array<ArenaTile, ARENA_TILE_COUNT> layArena() {
  // The 20 columns give 40 tiles, the 13 rows 26 and the 18 x 13 inner cells 234: 300 in all.
  std::array<ArenaTile, ARENA_TILE_COUNT> tiles{};
  size_t next = 0;
  for (int x = 0; x <= 608; x += TILE_SIZE) {
    tiles[next++] = {x, 0, true};
    tiles[next++] = {x, ARENA_BOTTOM_ROW_Y, true};
  }
  for (int y = 32; y <= 416; y += TILE_SIZE) {
    tiles[next++] = {0, y, true};
    tiles[next++] = {ARENA_RIGHT_COLUMN_X, y, true};
  }
  for (int x = 32; x <= 576; x += TILE_SIZE) {
    for (int y = 32; y <= 416; y += TILE_SIZE) tiles[next++] = {x, y, false};
  }
  return tiles;
}

// More tiles than ARENA_TILE_COUNT stop the compile inside layArena; fewer, here.
constexpr std::array<ArenaTile, ARENA_TILE_COUNT> ARENA_TILES = layArena();
// Entries left unwritten stay zero, so a short table would end in x 0 rather than 576.
static_assert(ARENA_TILES.back().x == 576 && ARENA_TILES.back().y == 416 &&
                  !ARENA_TILES.back().border,
              "every tile of the arena has its place in the table");

void drawTank(MatchAssets& assets, TankColour colour, const Tank& tank) {
  rotateSprite(assets.canvases[colour], tankFrame(assets, colour, tank.animCounter), tank.heading);
  drawImage(assets.canvases[colour], static_cast<float>(tank.x), static_cast<float>(tank.y),
            DRAW_TRANSPARENT);
}

void drawShot(const MatchAssets& assets, const Shot& shot) {
  drawImage(assets.shot, static_cast<float>(shot.x), static_cast<float>(shot.y), DRAW_TRANSPARENT);
}

}  // namespace

const std::array<ArenaTile, ARENA_TILE_COUNT>& arenaTiles() {
  return ARENA_TILES;
}

void drawArena(const MatchAssets& assets) {
  for (const ArenaTile& tile : ARENA_TILES) {
    drawImage(tile.border ? assets.borderTile : assets.innerTile, static_cast<float>(tile.x),
              static_cast<float>(tile.y), DRAW_OPAQUE);
  }
  // The bird's picture stands exactly on its box.
  drawImage(assets.bird, static_cast<float>(BIRD_X), static_cast<float>(BIRD_Y), DRAW_TRANSPARENT);
}

void drawMatch(MatchAssets& assets, const MatchState& state, const StepResult& step) {
  drawArena(assets);
  drawTank(assets, COLOUR_GREEN, state.green);
  drawTank(assets, COLOUR_BLUE, state.blue);
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    // Bit i of the mask stands for slot i: a mask of 5 shows slots 0 and 2.
    if ((step.shotsShown[COLOUR_GREEN] >> i & 1u) != 0) drawShot(assets, state.greenShots[i]);
    if ((step.shotsShown[COLOUR_BLUE] >> i & 1u) != 0) drawShot(assets, state.blueShots[i]);
  }
}

void drawFps(int framesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %d", framesPerSecond);
  drawText(text, FPS_X, FPS_Y, FPS_COLOUR);
}
