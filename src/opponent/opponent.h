// The computer as a player: it watches the match through the states the frame driver shows it,
// never its rival's keys, and plays its colour by filling that colour's part of each tick's inputs.
// The match knows nothing of it.
#pragma once

#include "match/input.h"
#include "match/state.h"
#include "opponent/levels.h"
#include "opponent/think.h"

// Who the computer plays, as "green", "blue", "green:hard" or "blue:easy" name it.
struct ComputerChoice {
  TankColour colour;
  LevelIndex level;
};

// The choice a text names; false, leaving choice alone, for any other text.
bool parseComputerChoice(const char* text, ComputerChoice& choice);

struct Opponent {
  Mind mind;
  bool playing;
  bool inMatch;  // from the first frame of a match to its end
};

// The computers of a run, one for each colour at most.
struct Computers {
  Opponent players[COLOUR_COUNT];
};

// The computer plays the colour from now on; false when that colour has a computer already.
bool startComputer(Computers& computers, const ComputerChoice& choice);
bool computerPlays(const Computers& computers, TankColour colour);

// At the start of a tick, state being the match as it stands: each computer's colour's part of
// the tick's inputs, whatever the devices held there. In the first frame of a match the computer
// only looks (it has seen nothing of this match yet), and on the result screen it presses nothing.
void computersPlay(Computers& computers, const MatchState& state, TickInput& input);
// A frame of the match is over and left the match as state.
void computersSeeFrame(Computers& computers, const MatchState& state);
// The match ended: nothing is pressed until the next one begins.
void computersSeeMatchEnd(Computers& computers);
