#include "match/result_screen.h"

#include <cstring>

#include "platform/graphics.h"

int centredTextX(int length) {
  // 639, not 640, and the quotient truncated: the game has always placed its texts so.
  return (639 - 8 * length) / 2;
}

void drawResultScreen(const Outcome& outcome) {
  // The step that ended the match may have found the screen held; holding it again changes
  // nothing.
  lockScreen();
  clearScreen();
  const int x = centredTextX(static_cast<int>(std::strlen(outcome.message)));
  const uint32_t colour = outcome.winner == COLOUR_GREEN ? RESULT_GREEN : RESULT_BLUE;
  // The white copy one pixel to the left leaves a thin white edge on every coloured stroke.
  drawText(outcome.message, x - 1, RESULT_MESSAGE_Y, RESULT_WHITE);
  drawText(outcome.message, x, RESULT_MESSAGE_Y, colour);
  drawText(RESULT_PROMPT, centredTextX(static_cast<int>(std::strlen(RESULT_PROMPT))),
           RESULT_PROMPT_Y, RESULT_WHITE);
  unlockScreen(-1, -1);
}
