#include "match/result_screen.h"

#include <cstring>

#include "match/outcome.h"
#include "match/tank.h"
#include "platform/graphics.h"

int centredTextX(int length) {
  // 639, not 640, and the quotient truncated: the game has always placed its texts so.
  return (639 - 8 * length) / 2;
}

void showResult(const char* message, int32_t winner) {
  // The frame that ended the match may still hold the lock; locking again changes nothing.
  lockScreen();
  // Nothing reads SPACE during a match, so the platform may still hold a press of it from then
  // (it keeps short presses until they are read). Reading it here forgets that press; a SPACE held
  // down now still reads as down at the first poll.
  keyState(KEY_SPACE);
  clearScreen();
  const int x = centredTextX(static_cast<int>(std::strlen(message)));
  const uint32_t colour = winner == WINNER_GREEN ? RESULT_GREEN : RESULT_BLUE;
  // The white copy one pixel to the left leaves a thin white edge on every coloured stroke.
  drawText(message, x - 1, RESULT_MESSAGE_Y, RESULT_WHITE);
  drawText(message, x, RESULT_MESSAGE_Y, colour);
  drawText(RESULT_PROMPT, centredTextX(static_cast<int>(std::strlen(RESULT_PROMPT))),
           RESULT_PROMPT_Y, RESULT_WHITE);
  unlockScreen(-1, -1);
  for (;;) {
    // ESC is tested first, so ESC and SPACE together end the program.
    if (keyState(KEY_ESC) == -1) endProgram(0);
    if (keyState(KEY_SPACE) != 0) return;
    sleepMs(RESULT_POLL_MS);
  }
}
