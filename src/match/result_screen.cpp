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
  // The platform keeps a short press until it is read, and nothing reads SPACE during a match: a
  // press of it from then must not skip this screen. A SPACE held down now still reads as down at
  // the first poll.
  forgetKeyPresses();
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
    if (keyState(KEY_SPACE) != 0) {
      // Keys tapped while this screen waited were not meant for the next match.
      forgetKeyPresses();
      return;
    }
    sleepMs(RESULT_POLL_MS);
  }
}
