// The pause panel, drawn over the match as it stood when it was paused: who paused (in network
// play) or why, both tanks' keys, the score, and how to go on or leave.
#pragma once

#include "front/keys.h"
#include "front/score.h"
#include "match/texts.h"

struct PauseView {
  const BoundNames* names;
  const Score* score;
  Language language;
  TankColour pausedBy;  // in network play; NO_COLOUR at one machine
  bool unfocused;       // paused because the window went to the background
};

// The caller holds the screen, with the match drawn on it.
void drawPausePanel(const PauseView& view);
