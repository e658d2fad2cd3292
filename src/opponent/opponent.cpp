/*
 * Connects computer players to the match: frame events feed each one's mind, and a tick hook turns
 * that mind's decision into key codes. startComputer fills the slot of one colour, registers
 * playTick for it and claims its codes; stopComputers undoes this. In between, the first frame
 * start opens a match, each frame end is remembered, and the match end closes it and lifts the
 * codes. The hook and the observer functions share the slot's inMatch flag, which decides whether
 * playTick thinks or sends empty inputs.
 */
#include "opponent/opponent.h"

#include <cstring>

#include "match/actions.h"
#include "platform/input/door.h"

namespace {

// parseComputerChoice casts the index back to TankColour, so the order here must follow that enum.
constexpr const char* COLOUR_NAMES[COLOUR_COUNT] = {"green", "blue"};

TankKeys keysOf(TankColour colour) {
  return colour == COLOUR_GREEN ? GREEN_KEYS : BLUE_KEYS;
}

// Claiming, releasing and lifting share this list; a code added to TankKeys must be added both
// here and in setCodes.
void eachCode(TankColour colour, void (*action)(int code)) {
  const TankKeys keys = keysOf(colour);
  for (const int code : {keys.turnLeft, keys.turnRight, keys.accelerate, keys.brake, keys.fire}) {
    action(code);
  }
}

// Writes all five codes, pressed or not, so a key let go since the last tick is set to false as
// well.
void setCodes(TankColour colour, const TankInputs& inputs) {
  const TankKeys keys = keysOf(colour);
  platform::setCodeForNextTick(keys.turnLeft, inputs.turnLeft);
  platform::setCodeForNextTick(keys.turnRight, inputs.turnRight);
  platform::setCodeForNextTick(keys.accelerate, inputs.accelerate);
  platform::setCodeForNextTick(keys.brake, inputs.brake);
  platform::setCodeForNextTick(keys.fire, inputs.fire);
}

// At the end of every tick, before the next tick's first key read: the inputs of the coming frame
// during a match, nothing at all on the result screen, where the people decide.
void playTick(void* context, long /*tick*/) {
  Opponent& opponent = *static_cast<Opponent*>(context);
  const TankInputs inputs = opponent.inMatch ? think(opponent.mind) : TankInputs{};
  setCodes(opponent.mind.colour, inputs);
}

void frameStarted(void* context, const Game& game) {
  computersSeeFrameStart(*static_cast<Computers*>(context), game);
}
void frameCompleted(void* context, const Game& game) {
  computersSeeFrameEnd(*static_cast<Computers*>(context), game);
}
void matchEnded(void* context, const Game& game, const Outcome&) {
  computersSeeMatchEnd(*static_cast<Computers*>(context), game);
}

}  // namespace

bool parseComputerChoice(const char* text, ComputerChoice& choice) {
  const char* colon = std::strchr(text, ':');
  const size_t colourLength =
      colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  ComputerChoice found{COLOUR_GREEN, DEFAULT_LEVEL};
  bool colourKnown = false;
  for (int c = 0; c < COLOUR_COUNT; ++c) {
    // "green:hard" has its colon at offset 5, so five characters are compared. The length test
    // rejects a prefix such as "gree", which strncmp alone would accept.
    if (std::strlen(COLOUR_NAMES[c]) == colourLength &&
        std::strncmp(text, COLOUR_NAMES[c], colourLength) == 0) {
      found.colour = static_cast<TankColour>(c);
      colourKnown = true;
    }
  }
  if (!colourKnown) return false;
  if (colon != nullptr) {
    bool levelKnown = false;
    for (int l = 0; l < LEVEL_COUNT; ++l) {
      // "blue:" leaves an empty level name, which matches nothing and fails; plain "blue" skips
      // this and keeps DEFAULT_LEVEL.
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
  // The hook holds this slot's address, so computers must stay in place until stopComputers.
  // Claiming comes after it, so a failure here leaves no code claimed.
  if (!platform::addTickHook(playTick, &opponent)) return false;
  opponent.playing = true;
  eachCode(choice.colour, platform::claimCode);
  return true;
}

void stopComputers(Computers& computers) {
  for (Opponent& opponent : computers.players) {
    if (!opponent.playing) continue;
    // Must be the same function and context as were registered. Removing the hook first keeps
    // playTick from setting codes already given back.
    platform::removeTickHook(playTick, &opponent);
    eachCode(opponent.mind.colour, platform::releaseCode);
    opponent.playing = false;
  }
}

bool anyComputer(const Computers& computers) {
  for (const Opponent& opponent : computers.players) {
    if (opponent.playing) return true;
  }
  return false;
}

void computersSeeFrameStart(Computers& computers, const Game& game) {
  for (Opponent& opponent : computers.players) {
    // Runs at every frame start, but inMatch lets only the first through until
    // computersSeeMatchEnd clears it.
    if (!opponent.playing || opponent.inMatch) continue;
    // The first frame of a match: the tanks stand at their places.
    opponent.inMatch = true;
    beginMatch(opponent.mind, game, ++opponent.matchNumber);
  }
}

void computersSeeFrameEnd(Computers& computers, const Game& game) {
  for (Opponent& opponent : computers.players) {
    if (opponent.playing && opponent.inMatch) rememberFrame(opponent.mind, game);
  }
}

void computersSeeMatchEnd(Computers& computers, const Game&) {
  for (Opponent& opponent : computers.players) {
    if (!opponent.playing) continue;
    opponent.inMatch = false;
    // A SPACE held already starts the next match within this tick, before any tick hook runs:
    // what was set for the last frame must not carry into the first frame of the next one.
    eachCode(opponent.mind.colour, platform::liftCode);
  }
}

FrameObserver computersObserver(Computers& computers) {
  return FrameObserver{&computers, frameStarted, frameCompleted, matchEnded};
}
