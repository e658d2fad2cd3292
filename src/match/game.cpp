#include "match/game.h"

#include <cmath>
#include <cstdio>

#include "image/load.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

Image* composeFrame(const char* fileName) {
  Image* loaded = loadSprite(fileName);
  Image* frame = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  drawImageOnto(frame, loaded, 8.0f, 8.0f, DRAW_TRANSPARENT);
  destroyImage(loaded);
  return frame;
}

void loadAssets(Game& game) {
  // No result is tested: a missing picture is a null image, and a null image draws nothing.
  game.greenFrameA = composeFrame("tank.bmp");
  game.greenFrameB = composeFrame("tank2.bmp");
  game.blueFrameA = composeFrame("tank3.bmp");
  game.blueFrameB = composeFrame("tank4.bmp");
  game.greenCanvas = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  game.blueCanvas = createImage(TANK_CANVAS_SIZE, TANK_CANVAS_SIZE);
  game.birdImage = loadSprite("ptica.bmp");
  game.borderTile = loadSprite("blok.bmp");
  game.shotImage = loadSprite("metak.bmp");
  game.innerTile = loadSprite("blok2.bmp");
}

void initGame(Game& game) {
  loadAssets(game);
  game.green.frameA = game.greenFrameA;
  game.green.frameB = game.greenFrameB;
  game.green.canvas = game.greenCanvas;
  game.blue.frameA = game.blueFrameA;
  game.blue.frameB = game.blueFrameB;
  game.blue.canvas = game.blueCanvas;
  // The animation counters start here and keep running across matches.
  game.green.animCounter = 0;
  game.blue.animCounter = 0;
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    game.greenShots[i] = Shot{};
    game.blueShots[i] = Shot{};
  }
  game.fpsWindowStart = timerSeconds();
  game.frameCount = 0;
  game.shownFps = 0;
}

void shutdown(Game& game) {
  destroyImage(game.greenFrameA);
  destroyImage(game.greenFrameB);
  destroyImage(game.blueFrameA);
  destroyImage(game.blueFrameB);
  destroyImage(game.shotImage);
  destroyImage(game.borderTile);
  destroyImage(game.innerTile);
  destroyImage(game.birdImage);
  endProgram(0);
}

void resetMatch(Game& game) {
  // Only the flags: a free slot keeps its old position and heading until it is fired again.
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    game.greenShots[i].active = 0;
    game.blueShots[i].active = 0;
  }
  game.green.heading = GREEN_START_HEADING;
  game.blue.heading = BLUE_START_HEADING;
  game.green.x = GREEN_START_X;
  game.green.y = GREEN_START_Y;
  game.green.speed = 0.0;
  game.blue.x = BLUE_START_X;
  game.blue.y = BLUE_START_Y;
  game.blue.speed = 0.0;
  game.matchBegins = true;
  game.tanksTouching = false;
  game.atWall = WallPress{};
}

namespace {

// The bottom row and right column sit one pixel inside the grid and the inner tiles, drawn last,
// overlap them by that pixel; the screen's last row and column are never drawn.
constexpr std::array<ArenaTile, ARENA_TILE_COUNT> layArena() {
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
static_assert(ARENA_TILES.back().x == 576 && ARENA_TILES.back().y == 416 &&
                  !ARENA_TILES.back().border,
              "every tile of the arena has its place in the table");

}  // namespace

const std::array<ArenaTile, ARENA_TILE_COUNT>& arenaTiles() {
  return ARENA_TILES;
}

void drawArena(const Game& game) {
  for (const ArenaTile& tile : ARENA_TILES) {
    drawImage(tile.border ? game.borderTile : game.innerTile, static_cast<float>(tile.x),
              static_cast<float>(tile.y), DRAW_OPAQUE);
  }
  // The bird's picture stands exactly on its box.
  drawImage(game.birdImage, static_cast<float>(BIRD_X), static_cast<float>(BIRD_Y),
            DRAW_TRANSPARENT);
}

namespace {

constexpr double TANK_CENTRE = TANK_CANVAS_SIZE / 2.0;
constexpr double SHOT_CENTRE = SHOT_BOX_SIZE / 2.0;
constexpr double BIRD_CENTRE = BIRD_BOX_SIZE / 2.0;

void raiseAtTank(Game& game, MatchEventKind kind, int32_t player, const Tank& tank) {
  raiseEvent(game.events, kind, player, tank.x + TANK_CENTRE, tank.y + TANK_CENTRE);
}

void raiseAtShot(Game& game, MatchEventKind kind, int32_t player, const Shot& shot) {
  raiseEvent(game.events, kind, player, shot.x + SHOT_CENTRE, shot.y + SHOT_CENTRE);
}

void raiseOutcome(Game& game, const Outcome& outcome) {
  if (&outcome == &GREEN_SHOT_BLUE) {
    raiseAtTank(game, EVENT_TANK_HIT, WINNER_GREEN, game.blue);
  } else if (&outcome == &BLUE_SHOT_GREEN) {
    raiseAtTank(game, EVENT_TANK_HIT, WINNER_BLUE, game.green);
  } else {
    // Whoever lost by the bird brought it down.
    const int32_t player = outcome.winner == WINNER_GREEN ? WINNER_BLUE : WINNER_GREEN;
    raiseEvent(game.events, EVENT_BIRD_HIT, player, BIRD_X + BIRD_CENTRE, BIRD_Y + BIRD_CENTRE);
  }
}

void fireFor(Game& game, Shot (&pool)[SHOT_POOL_SIZE], const Tank& tank, int32_t player) {
  const int slot = fireShot(pool, tank);
  if (slot >= 0) raiseAtShot(game, EVENT_SHOT_FIRED, player, pool[slot]);
}

// The outcome path: the frame is abandoned with the screen still locked; the result screen takes
// over and, when it returns, the next match begins at once.
void endMatch(Game& game, const Outcome& outcome) {
  raiseOutcome(game, outcome);
  if (game.observer != nullptr) game.observer->matchEnded(game.observer->context, game, outcome);
  showResult(outcome.message, outcome.winner);
  resetMatch(game);
}

void drawFps(const Game& game) {
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %d", static_cast<int>(game.shownFps));
  drawText(text, FPS_X, FPS_Y, FPS_COLOUR);
}

}  // namespace

int framePauseMs(double elapsedMs) {
  double pause = std::floor(FRAME_BUDGET_MS - elapsedMs);
  if (!(pause >= 0.0)) pause = 0.0;
  // A clock that stepped backwards must not turn into a long or undefined sleep.
  if (pause > FRAME_BUDGET_MS) pause = FRAME_BUDGET_MS;
  return static_cast<int>(pause);
}

void runFrame(Game& game) {
  game.events.count = 0;
  if (game.observer != nullptr) game.observer->frameStarted(game.observer->context, game);
  if (keyState(KEY_ESC) == -1) shutdown(game);
  lockScreen();
  clearScreen();
  const double frameStart = timerSeconds();
  if (game.matchBegins) {
    raiseEvent(game.events, EVENT_MATCH_BEGINS, EVENT_NO_PLAYER, BIRD_X + BIRD_CENTRE,
               BIRD_Y + BIRD_CENTRE);
    game.matchBegins = false;
  }

  // Firing comes after the turn keys and before any motion: the shot takes this frame's heading,
  // not yet wrapped, and last frame's position.
  steerTank(game.green, GREEN_KEYS);
  if (keyState(GREEN_KEYS.fire) != 0) fireFor(game, game.greenShots, game.green, WINNER_GREEN);
  steerTank(game.blue, BLUE_KEYS);
  if (keyState(BLUE_KEYS.fire) != 0) fireFor(game, game.blueShots, game.blue, WINNER_BLUE);

  const WallPress press = moveTanks(game.green, game.blue);
  if (press.green && !game.atWall.green) {
    raiseAtTank(game, EVENT_TANK_AT_WALL, WINNER_GREEN, game.green);
  }
  if (press.blue && !game.atWall.blue)
    raiseAtTank(game, EVENT_TANK_AT_WALL, WINNER_BLUE, game.blue);
  game.atWall = press;
  animateTank(game.green);
  animateTank(game.blue);

  drawArena(game);
  drawImage(game.greenCanvas, static_cast<float>(game.green.x), static_cast<float>(game.green.y),
            DRAW_TRANSPARENT);
  drawImage(game.blueCanvas, static_cast<float>(game.blue.x), static_cast<float>(game.blue.y),
            DRAW_TRANSPARENT);

  // Slot by slot: an outcome at slot i leaves the higher slots unmoved and undrawn.
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    if (advanceShot(game.greenShots[i], game.shotImage)) {
      raiseAtShot(game, EVENT_SHOT_AT_WALL, WINNER_GREEN, game.greenShots[i]);
    }
    if (advanceShot(game.blueShots[i], game.shotImage)) {
      raiseAtShot(game, EVENT_SHOT_AT_WALL, WINNER_BLUE, game.blueShots[i]);
    }
    const Outcome* outcome =
        checkShotOutcome(game.greenShots[i], game.blueShots[i], game.green, game.blue);
    if (outcome != nullptr) {
      endMatch(game, *outcome);
      return;
    }
  }
  if (const Outcome* outcome = checkTankOutcome(game.green, game.blue); outcome != nullptr) {
    endMatch(game, *outcome);
    return;
  }
  const bool touching = tanksTouch(game.green, game.blue);
  if (touching && !game.tanksTouching) {
    raiseEvent(game.events, EVENT_TANKS_TOUCH, EVENT_NO_PLAYER,
               (game.green.x + game.blue.x) / 2.0 + TANK_CENTRE,
               (game.green.y + game.blue.y) / 2.0 + TANK_CENTRE);
  }
  game.tanksTouching = touching;

  game.frameCount += 1;
  if (game.fpsWindowStart + 1.0 <= timerSeconds()) {
    game.shownFps = game.frameCount;
    game.frameCount = 0;
    game.fpsWindowStart = timerSeconds();
  }
  drawFps(game);
  unlockScreen(-1, -1);
  if (game.observer != nullptr) game.observer->frameCompleted(game.observer->context, game);

  sleepMs(framePauseMs((timerSeconds() - frameStart) * 1000.0));
}

int runGame(const FrameObserver* observer) {
  platform::useActions(GAME_ACTIONS);
  openScreen(640, 480, 32, 1, 1, 0);
  setWindowTitle(WINDOW_TITLE);
  setMouse(-1, -1, 0, -1);
  Game game{};
  game.observer = observer;
  initGame(game);
  resetMatch(game);
  for (;;) runFrame(game);
}

int playGame() {
  return runGame(nullptr);
}
