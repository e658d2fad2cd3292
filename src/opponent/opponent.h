// The computer as a player: it watches the match through the frame observer, never its rival's
// keys, and plays its colour only through that colour's five codes, claimed from the devices and
// set once a tick through the input door. The match knows nothing of it.
#pragma once

#include "match/game.h"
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
  bool inMatch;      // between the first frame of a match and its end
  long matchNumber;  // of the run, from 1
};

// The computers of a run, one for each colour at most.
struct Computers {
  Opponent players[COLOUR_COUNT];
};

// Takes the colour's codes from the devices and starts playing them; false when that colour has a
// computer already or no tick hook is left. On the program's thread, before its loop runs.
bool startComputer(Computers& computers, const ComputerChoice& choice);
// Gives every code back to the devices.
void stopComputers(Computers& computers);
bool anyComputer(const Computers& computers);

// What a frame observer hands on, for a program that watches the match itself too.
void computersSeeFrameStart(Computers& computers, const Game& game);
void computersSeeFrameEnd(Computers& computers, const Game& game);
void computersSeeMatchEnd(Computers& computers, const Game& game);

// An observer that only hands the frames to the computers.
FrameObserver computersObserver(Computers& computers);
