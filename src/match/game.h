// The game: everything made at start-up, the match loop and the order of the steps of one frame.
#pragma once

#include <array>
#include <cstdint>

#include "image_type/image.h"
#include "match/events.h"
#include "match/outcome.h"
#include "match/shots.h"
#include "match/tank.h"

inline constexpr int FRAME_BUDGET_MS = 30;
inline constexpr int FPS_X = 32;
inline constexpr int FPS_Y = 32;
inline constexpr uint32_t FPS_COLOUR = 0xFF000000u;

inline constexpr int TILE_SIZE = 32;
inline constexpr int ARENA_BOTTOM_ROW_Y = 447;    // one pixel short of the grid: the arena has
inline constexpr int ARENA_RIGHT_COLUMN_X = 607;  // always been drawn so
inline constexpr int ARENA_TILE_COUNT = 300;

inline constexpr double GREEN_START_X = 488.0;
inline constexpr double GREEN_START_Y = 216.0;
inline constexpr int32_t GREEN_START_HEADING = 90;
inline constexpr double BLUE_START_X = 104.0;
inline constexpr double BLUE_START_Y = 216.0;
inline constexpr int32_t BLUE_START_HEADING = 270;

inline constexpr const char* WINDOW_TITLE = "Oklopnik - DEATHMATCH | 2 igraca";

// One tile of the arena: the top-left corner where it is drawn, and which picture it takes.
struct ArenaTile {
  int x;
  int y;
  bool border;  // the border tile; the inner tile otherwise
};

// The arena's tiles in the order drawArena draws them: the top and bottom rows, the left and right
// columns, then the inner tiles. The benchmarks draw and copy the same tiles.
const std::array<ArenaTile, ARENA_TILE_COUNT>& arenaTiles();

struct Game;

// Lets a tool or a test watch the loop without changing it. The game itself runs with none.
struct FrameObserver {
  void* context;
  // Before the ESC test of every frame; frames are counted from here.
  void (*frameStarted)(void* context, const Game& game);
  // After the unlock of a frame that ran to its end, before its pause.
  void (*frameCompleted)(void* context, const Game& game);
  // A test ended the match; called before the result screen is shown.
  void (*matchEnded)(void* context, const Game& game, const Outcome& outcome);
};

struct Game {
  Image* greenFrameA;
  Image* greenFrameB;
  Image* blueFrameA;
  Image* blueFrameB;
  Image* greenCanvas;
  Image* blueCanvas;
  Image* birdImage;
  Image* borderTile;
  Image* shotImage;
  Image* innerTile;
  Tank green;
  Tank blue;
  Shot greenShots[SHOT_POOL_SIZE];
  Shot blueShots[SHOT_POOL_SIZE];
  int32_t frameCount;     // frames completed in the current one-second window
  int32_t shownFps;       // frameCount of the last completed window
  double fpsWindowStart;  // timer seconds at which the current window began
  const FrameObserver* observer;
  // What the frame under way has raised so far, for the observer; nothing of the match reads it.
  MatchEvents events;
  bool matchBegins;    // a new match: its first frame says so
  bool tanksTouching;  // at the end of the last frame, so that a touch is raised when it begins
  WallPress atWall;    // likewise for each tank against the walls
};

// A tank picture from fileName, drawn transparently at (8, 8) on a fresh 48 x 48 image. A missing
// file leaves the image all MASK_COLOR.
Image* composeFrame(const char* fileName);
// The tank frames, the canvases and the arena's pictures, from the working directory.
void loadAssets(Game& game);
// The start-up after the screen is open, on a value-initialised Game: the pictures, the counters
// and the empty shot pools.
void initGame(Game& game);
// Releases the pictures and ends the program with exit code 0.
[[noreturn]] void shutdown(Game& game);
// The start of every match: tanks at their places, every shot slot free.
void resetMatch(Game& game);
void drawArena(const Game& game);
// What is left of the frame's budget after elapsedMs of work, in whole milliseconds rounded down;
// 0 when the work took the whole budget or more.
int framePauseMs(double elapsedMs);
// One frame. An outcome shows the result screen and, on SPACE, resets the match before returning.
void runFrame(Game& game);

// The whole program: opens the screen, loads everything and runs matches until ESC. Never returns.
int runGame(const FrameObserver* observer);
// The game's entry, for runProgram.
int playGame();
