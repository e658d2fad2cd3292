#include "match/result_screen.h"

#include <cstring>

#include "platform/graphics.h"

namespace {

constexpr const char* SCORE_SEPARATOR = " : ";

int textLength(const char* text) {
  return static_cast<int>(std::strlen(text));
}

}  // namespace

int centredTextX(int length) {
  // 639, not 640, and the quotient truncated: the game has always placed its texts so.
  return (639 - 8 * length) / 2;
}

void drawScoreLine(const ScoreText& score, int y) {
  const int green = textLength(score.green);
  const int separator = textLength(SCORE_SEPARATOR);
  const int x = centredTextX(green + separator + textLength(score.blue));
  drawText(score.green, x, y, RESULT_GREEN);
  drawText(SCORE_SEPARATOR, x + 8 * green, y, RESULT_WHITE);
  drawText(score.blue, x + 8 * (green + separator), y, RESULT_BLUE);
}

void drawResultScreen(const Outcome& outcome, const ResultTexts& texts) {
  // The step that ended the match may have found the screen held; holding it again changes
  // nothing.
  lockScreen();
  clearScreen();
  const int x = centredTextX(textLength(texts.message));
  const uint32_t colour = outcome.winner == COLOUR_GREEN ? RESULT_GREEN : RESULT_BLUE;
  // The white copy one pixel to the left leaves a thin white edge on every coloured stroke.
  drawText(texts.message, x - 1, RESULT_MESSAGE_Y, RESULT_WHITE);
  drawText(texts.message, x, RESULT_MESSAGE_Y, colour);
  if (texts.score != nullptr) drawScoreLine(*texts.score, RESULT_SCORE_Y);
  drawText(texts.prompt, centredTextX(textLength(texts.prompt)), RESULT_PROMPT_Y, RESULT_WHITE);
  unlockScreen(-1, -1);
}
