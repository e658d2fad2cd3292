/*
 * Counts wins by colour and turns the counts into the two texts of a score line, green with its
 * name first, blue with its number first.
 */
#include "front/score.h"

#include <cstdio>

void countWin(Score& score, OutcomeKind outcome) {
  // Checked before the lookup, so that no other value picks a winner to count.
  if (outcome == OUTCOME_NONE || outcome >= OUTCOME_KIND_COUNT) return;
  ++score.wins[outcomeOf(outcome).winner];
}

bool anyWins(const Score& score) {
  return score.wins[COLOUR_GREEN] > 0 || score.wins[COLOUR_BLUE] > 0;
}

ScoreText scoreText(const Score& score, Language language) {
  const MatchTexts& texts = matchTexts(language);
  ScoreText text{};
  std::snprintf(text.green, sizeof text.green, "%s %d", texts.green,
                static_cast<int>(score.wins[COLOUR_GREEN]));
  std::snprintf(text.blue, sizeof text.blue, "%d %s", static_cast<int>(score.wins[COLOUR_BLUE]),
                texts.blue);
  return text;
}
