// The words of the game's own screens around the match (the title, the pause, the network's news)
// in each of the game's languages, in plain ASCII for the game's font. The match's own words are
// in match/texts.h.
#pragma once

#include "match/actions.h"
#include "match/texts.h"
#include "opponent/levels.h"

struct FrontTexts {
  // The title.
  const char* subtitle;
  const char* tankHeads[COLOUR_COUNT];
  const char* actionLabels[PLAYER_ACTION_COUNT];  // left, right, accelerate, brake, fire
  const char* commonKeys;  // the keys of both players: pause, mute, full screen
  const char* wayLocal;
  const char* wayComputer;  // followed by the level
  const char* levelNames[LEVEL_COUNT];
  const char* levelHint;
  const char* wayHost;  // followed by the port
  const char* wayJoin;
  const char* wayQuit;
  const char* score;          // before the score line
  const char* otherLanguage;  // how to switch to the other language
  const char* typeAddress;    // before the address being typed
  const char* typeHint;
  const char* badAddress;

  // The result screen's prompt when ESC goes back to the title.
  const char* resultPrompt;

  // The pause.
  const char* paused;
  const char* pausedBy[COLOUR_COUNT];  // in network play, who paused
  const char* pausedUnfocused;         // the window went to the background
  const char* pauseHint;

  // The network's news.
  const char* networkHead;
  const char* waitingOnPort;  // followed by the port
  const char* tellTheOther;
  const char* orOnTheTitle;
  const char* escBack;
  const char* connectingTo;  // followed by HOST:PORT
  const char* measuring;
  const char* connected;
  const char* youPlay[COLOUR_COUNT];  // followed by the other machine's address
  const char* inputDelay;             // followed by the milliseconds
  const char* late;
  const char* otherLeft;
  const char* gamesDiffer;  // followed by the frame
  const char* otherVersion;
  const char* unreachable;  // followed by HOST:PORT
  const char* cannotWait;   // followed by the port
  const char* cannotFind;   // followed by the name
  const char* anyKey;
};

const FrontTexts& frontTexts(Language language);

// The language a controls file's choice names (its index among the platform's choices).
Language languageOfChoice(int choice);
