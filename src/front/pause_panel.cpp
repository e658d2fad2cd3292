/*
 * Draws the pause panel in one pass down the screen: a running y starts below the panel's top
 * edge, and each block moves it on for the next. Both key columns start at the same y but may wrap
 * to different heights, so what follows goes below the longer one. The closing hint alone is
 * placed from the panel's bottom edge.
 */
#include "front/pause_panel.h"

#include "front/art.h"
#include "front/texts.h"
#include "platform/graphics.h"

namespace {

constexpr int PANEL_X = 40;
constexpr int PANEL_Y = 64;
constexpr int PANEL_WIDTH = 560;
constexpr int PANEL_HEIGHT = 352;
constexpr int COLUMN_X[COLOUR_COUNT] = {PANEL_X + 16, PANEL_X + 288};
constexpr int COLUMN_CHARS = 32;
constexpr int LABEL_CHARS = 9;

}  // namespace

void drawPausePanel(const PauseView& view) {
  const FrontTexts& texts = frontTexts(view.language);
  drawBox(PANEL_X, PANEL_Y, PANEL_WIDTH, PANEL_HEIGHT, FRONT_PANEL, FRONT_PANEL_EDGE);
  int y = PANEL_Y + 14;
  drawCentred(texts.paused, y, FRONT_YELLOW);
  y += 2 * LINE_HEIGHT;
  // Only a real colour may index the texts, so NO_COLOUR falls through to the focus message. With
  // neither reason the line stays blank but keeps its height.
  if (view.pausedBy == COLOUR_GREEN || view.pausedBy == COLOUR_BLUE) {
    drawCentred(texts.pausedBy[view.pausedBy], y, colourOfTank(view.pausedBy));
  } else if (view.unfocused) {
    drawCentred(texts.pausedUnfocused, y, FRONT_GREY);
  }
  y += 2 * LINE_HEIGHT;
  int bottom = y;
  for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
    const int x = COLUMN_X[colour];
    int line = y;
    drawText(texts.tankHeads[colour], x, line, colourOfTank(static_cast<TankColour>(colour)));
    line += LINE_HEIGHT + 4;
    for (int action = 0; action < PLAYER_ACTION_COUNT; ++action) {
      drawText(texts.actionLabels[action], x, line, FRONT_GREY);
      const int lines = drawWrapped(view.names->tanks[colour][action], x + LABEL_CHARS * GLYPH,
                                    line, COLUMN_CHARS - LABEL_CHARS, FRONT_WHITE);
      // A name that draws no lines still takes one, or the next label would land on this one.
      line += (lines > 0 ? lines : 1) * LINE_HEIGHT;
    }
    if (line > bottom) bottom = line;
  }
  y = bottom + LINE_HEIGHT;
  drawCentred(texts.commonKeys, y, FRONT_GREY);
  y += 2 * LINE_HEIGHT;
  if (view.score != nullptr) drawScoreLine(scoreText(*view.score, view.language), y);
  drawCentred(texts.pauseHint, PANEL_Y + PANEL_HEIGHT - 22, FRONT_YELLOW);
}
