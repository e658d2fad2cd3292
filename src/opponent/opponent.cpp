/*
 * Runs the computer players through each match, keeping one Opponent per colour. In a tick
 * computersPlay fills in the inputs first, and computersSeeFrame then records the finished frame,
 * which later decisions look back on. inMatch ties them together: computersPlay sets it on a
 * match's first frame, and computersSeeMatchEnd clears it so that the next match starts with a
 * fresh mind.
 */
#include "opponent/opponent.h"

#include <cstring>

bool parseComputerChoice(const char* text, ComputerChoice& choice) {
  const char* colon = std::strchr(text, ':');
  const size_t colourLength =
      colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  ComputerChoice found{COLOUR_GREEN, DEFAULT_LEVEL};
  bool colourKnown = false;
  for (int c = 0; c < COLOUR_COUNT; ++c) {
    const char* name = colourName(static_cast<TankColour>(c));
    // Comparing lengths too keeps a mere prefix out: "green:hard" gives length 5 and matches
    // "green", while "gre" gives 3 and fails.
    if (std::strlen(name) == colourLength && std::strncmp(text, name, colourLength) == 0) {
      found.colour = static_cast<TankColour>(c);
      colourKnown = true;
    }
  }
  if (!colourKnown) return false;
  if (colon != nullptr) {
    bool levelKnown = false;
    for (int l = 0; l < LEVEL_COUNT; ++l) {
      // A colon must be followed by a whole level name, so "green:" is refused, while plain
      // "green" keeps DEFAULT_LEVEL.
      if (std::strcmp(colon + 1, LEVELS[l].name) == 0) {
        found.level = static_cast<LevelIndex>(l);
        levelKnown = true;
      }
    }
    if (!levelKnown) return false;
  }
  choice = found;
  return true;
}

bool startComputer(Computers& computers, const ComputerChoice& choice) {
  Opponent& opponent = computers.players[choice.colour];
  if (opponent.playing) return false;
  opponent = Opponent{};
  opponent.mind = newMind(choice.colour, LEVELS[choice.level]);
  opponent.playing = true;
  return true;
}

bool computerPlays(const Computers& computers, TankColour colour) {
  return colour < COLOUR_COUNT && computers.players[colour].playing;
}

void computersPlay(Computers& computers, const MatchState& state, TickInput& input) {
  for (Opponent& opponent : computers.players) {
    if (!opponent.playing) continue;
    TankInputs& inputs = input.tanks[opponent.mind.colour];
    if (showingResult(state)) {
      // The people decide on the result screen; the colour is still the computer's.
      inputs = TankInputs{};
    } else if (!opponent.inMatch) {
      // The first frame of a match: the tanks stand at their places.
      opponent.inMatch = true;
      // Stores this state as frame 0 and reseeds the dice from the match number, so think has a
      // frame to look back on next tick.
      beginMatch(opponent.mind, state, state.matchNumber);
      inputs = TankInputs{};
    } else {
      inputs = think(opponent.mind);
    }
  }
}

void computersSeeFrame(Computers& computers, const MatchState& state) {
  for (Opponent& opponent : computers.players) {
    // rememberFrame advances the mind's frame count, which think's record of pressed inputs is
    // matched against, so call this once per tick.
    if (opponent.playing && opponent.inMatch) rememberFrame(opponent.mind, state);
  }
}

void computersSeeMatchEnd(Computers& computers) {
  for (Opponent& opponent : computers.players) opponent.inMatch = false;
}
