// The screen shown when a match ends.
#pragma once

#include <cstdint>

#include "match/outcome.h"

inline constexpr int RESULT_MESSAGE_Y = 235;
inline constexpr int RESULT_SCORE_Y = 259;  // under the message, when a score is kept
inline constexpr int RESULT_PROMPT_Y = 463;
inline constexpr uint32_t RESULT_GREEN = 0xFF00FF00u;
inline constexpr uint32_t RESULT_BLUE = 0xFF0000FFu;
inline constexpr uint32_t RESULT_WHITE = 0xFFFFFFFFu;
inline constexpr int RESULT_POLL_MS = 30;  // the result screen's tick: how often it looks for a key

// The wins of each colour as a line says them: "Zeleni 2" and "1 Plavi", written in each colour's
// own colour on either side of a white " : ".
struct ScoreText {
  char green[32];
  char blue[32];
};

// What the result screen says: the outcome's message (in the winner's colour, with a white edge),
// the prompt at the bottom and, when there is one, the score under the message.
struct ResultTexts {
  const char* message;
  const char* prompt;
  const ScoreText* score;
};

// Replaces the screen by the outcome's texts and shows it.
void drawResultScreen(const Outcome& outcome, const ResultTexts& texts);

// The score, centred on the row y; the caller holds the screen.
void drawScoreLine(const ScoreText& score, int y);

// Where a text of length characters starts so that it stands centred on the screen.
int centredTextX(int length);
