// The game's own screens inside the frame driver: the pause, the result screen's texts, the
// network's news while the session waits. Without the run's FrontRun each of them does what the
// game has always done, so that --classic and replay run the match exactly as before.
#pragma once

#include "driver/driver.h"
#include "match/result_screen.h"
#include "net/session.h"

// The session's watch; context is the Driver. While connecting: true when the player left (ESC,
// or the window asked to close).
bool watchSession(void* context, const net::SessionNews& news);

// What the screen shows while the session connects, before it tells anything: the arena as the
// first frame will show it (the front's news screens draw themselves as the session tells).
void drawConnecting(Driver& driver);

// The session has connected: its news on the screen for a moment before the first match (front
// only). False, with end set, when the player left meanwhile.
bool showConnected(Driver& driver, RunEnd& end);

// Local play at the front pauses the match when the window goes to the background.
void pauseWhenUnfocused(Driver& driver);

// A tick of a paused match: the panel over the match, once (front only; the other machine's pause
// in the game as it always was leaves the match on the screen).
void showPause(Driver& driver, const StepResult& step);

// A frame of the match is drawn after a pause: the panel is gone, and keys tapped meanwhile are
// forgotten.
void goneOnFromPause(Driver& driver);

// A frame of the match is on the screen: the pause may draw its panel over it, a late banner is
// gone.
void frameShown(Driver& driver);

// A frame ended the match so: the score counts its winner (front only).
void countMatch(Driver& driver, OutcomeKind outcome);

// The result screen's texts for the outcome, the score written into score.
ResultTexts resultTexts(const Driver& driver, OutcomeKind outcome, ScoreText& score);

// Why the run ends on an ESC of the tick's inputs.
RunEnd escEnd(const Driver& driver);
