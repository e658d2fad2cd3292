// The score: the wins of each colour since the way of playing was chosen, as the result screen, the
// pause panel and the title show it. Over the network both machines count the same matches, so
// both show the same score.
#pragma once

#include <cstdint>

#include "match/outcome.h"
#include "match/result_screen.h"
#include "match/texts.h"

struct Score {
  int32_t wins[COLOUR_COUNT];
};

// The match ended so: its winner's count goes up.
void countWin(Score& score, OutcomeKind outcome);

// Whether a match has been won since the score began.
bool anyWins(const Score& score);

// "Zeleni 2" and "1 Plavi", in the language.
ScoreText scoreText(const Score& score, Language language);
