// The match's own words in each of the game's languages: the result screen's messages and prompt
// and the window's title, all in plain ASCII for the game's font. The rules' outcomes carry their
// Serbo-Croatian message, which the replay traces print; the screens take theirs from here.
#pragma once

#include "match/outcome.h"

// The game speaks Serbo-Croatian unless the player's controls file says otherwise.
enum class Language { SERBO_CROATIAN, ENGLISH };
inline constexpr int LANGUAGE_COUNT = 2;

struct MatchTexts {
  const char* outcomes[OUTCOME_KIND_COUNT];  // by kind; null for OUTCOME_NONE
  const char* resultPrompt;                  // SPACE plays again, ESC ends the program
  const char* windowTitle;
  const char* green;  // the colours' names as the score writes them
  const char* blue;
};

const MatchTexts& matchTexts(Language language);

// The outcome's message in the language.
const char* outcomeMessage(OutcomeKind kind, Language language);
