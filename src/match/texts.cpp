/*
 * Keeps one constant table of texts per language and hands out references into them, so callers
 * own nothing and the pointers stay valid for the whole run. The outcome lookup goes through the
 * same table choice as the other texts.
 */
#include "match/texts.h"

namespace {

constexpr MatchTexts SERBO_CROATIAN = {
    {nullptr, GREEN_SHOT_BIRD.message, BLUE_SHOT_BIRD.message, GREEN_SHOT_BLUE.message,
     BLUE_SHOT_GREEN.message, GREEN_OVER_BIRD.message, BLUE_OVER_BIRD.message},
    "Pritisni SPACE za novu igru ili ESC za izlazak iz programa!",
    "Oklopnik - DEATHMATCH | 2 igraca",
    "Zeleni",
    "Plavi",
};

constexpr MatchTexts ENGLISH = {
    {nullptr, "The green tank shot the bird. Blue wins.",
     "The blue tank shot the bird. Green wins.", "The green tank shot the blue one. Green wins.",
     "The blue tank shot the green one. Blue wins.", "The green tank ran over the bird. Blue wins.",
     "The blue tank ran over the bird. Green wins."},
    "Press SPACE for a new game or ESC to leave the program!",
    "Oklopnik - DEATHMATCH | 2 players",
    "Green",
    "Blue",
};

}  // namespace

const MatchTexts& matchTexts(Language language) {
  return language == Language::ENGLISH ? ENGLISH : SERBO_CROATIAN;
}

const char* outcomeMessage(OutcomeKind kind, Language language) {
  // The kind is the array index, so each table must list its messages in the enum's order. An
  // out-of-range kind and OUTCOME_NONE's null both end as "".
  const char* message = kind < OUTCOME_KIND_COUNT ? matchTexts(language).outcomes[kind] : nullptr;
  return message != nullptr ? message : "";
}
