// The match's pictures and the drawing of a state: the arena, both tanks turned to their headings,
// the shots a step left to be seen, in the order the game has always drawn them. Drawing reads a
// state and never changes it.
#pragma once

#include <array>
#include <cstdint>

#include "image_type/image.h"
#include "match/state.h"

inline constexpr int FPS_X = 32;
inline constexpr int FPS_Y = 32;
inline constexpr uint32_t FPS_COLOUR = 0xFF000000u;

inline constexpr int TILE_SIZE = 32;
inline constexpr int ARENA_BOTTOM_ROW_Y = 447;    // one pixel short of the grid: the arena has
inline constexpr int ARENA_RIGHT_COLUMN_X = 607;  // always been drawn so
inline constexpr int ARENA_TILE_COUNT = 300;

// One tile of the arena: the top-left corner where it is drawn, and which picture it takes.
struct ArenaTile {
  int x;
  int y;
  bool border;  // the border tile; the inner tile otherwise
};

// The arena's tiles in the order drawArena draws them: the top and bottom rows, the left and right
// columns, then the inner tiles. The benchmarks draw and copy the same tiles.
const std::array<ArenaTile, ARENA_TILE_COUNT>& arenaTiles();

// Everything the match is drawn with. A picture that could not be loaded is null and draws
// nothing.
struct MatchAssets {
  // Each tank's two animation frames, composed on 48 x 48 canvases.
  Image* tankFrames[COLOUR_COUNT][2];
  // Scratch: each tank's frame turned to its heading, redrawn for every picture.
  Image* canvases[COLOUR_COUNT];
  Image* bird;
  Image* borderTile;
  Image* shot;
  Image* innerTile;
};

// A tank picture from fileName, drawn transparently at (8, 8) on a fresh 48 x 48 image. A missing
// file leaves the image all MASK_COLOR.
Image* composeFrame(const char* fileName);

// The pictures from the working directory; the screen must be open.
MatchAssets loadMatchAssets();
void releaseMatchAssets(MatchAssets& assets);

// The frame of a tank's animation that its counter shows.
const Image* tankFrame(const MatchAssets& assets, TankColour colour, uint8_t animCounter);

void drawArena(const MatchAssets& assets);

// The screen after a step that did not end the match: the arena, both tanks, then the shots the
// step shows, slot by slot, green's before blue's. The caller holds the screen and has cleared it.
void drawMatch(MatchAssets& assets, const MatchState& state, const StepResult& step);

// The frame-rate counter's text, drawn last.
void drawFps(int framesPerSecond);
