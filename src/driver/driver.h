// The frame driver: the one loop of the game. Each tick it gathers the tick's inputs from their
// sources (the devices through the input door, the computer, the other machine), steps the match,
// hands what happened to the sound and to whoever watches, draws, shows and paces. The frame-rate
// counter is its own, by the wall clock, never part of the match. Nothing here ends the program:
// the run ends by returning why, and main turns that into the exit status.
#pragma once

#include <cstdint>

#include "match/draw.h"
#include "match/state.h"
#include "match/texts.h"
#include "net/session.h"
#include "opponent/opponent.h"
#include "sound/sound.h"

// Why a run ended.
enum class RunEnd {
  ESC,           // this player left: status 0
  OTHER_ESC,     // in network play, the other player left with ESC: status 0
  CLOSED,        // the window was asked to close: status 0
  NO_GAME,       // a network game could not begin
  OTHER_LEFT,    // the other machine went
  GAMES_DIFFER,  // the two machines' matches went apart
};

int exitStatusOf(RunEnd end);

// For a tool or a test that watches the run without changing it. Any function may be null.
struct DriverWatch {
  void* context;
  // Before the tick's inputs are gathered; tick counts the run's ticks from 0. A tool that plays
  // keys of its own sets them here.
  void (*tickBegins)(void* context, long tick);
  // The tick's inputs from every source, before they are played: a tool that plays inputs of its
  // own, or a test's game that goes its own way (as one with other rules would), changes them
  // here.
  void (*inputsGathered)(void* context, long tick, TickInput& input);
  // What follows tells the ticks as both machines agree on them: at one machine each tick as it
  // is played; over the network each tick once it is confirmed (a few ticks later, in order).
  // The inputs a tick was played with.
  void (*tickPlayed)(void* context, long tick, const TickInput& input);
  // A frame begins, before ESC is tested: frames are counted from here (a tick of a paused match,
  // which the inputs then show to be one, too).
  void (*frameStarted)(void* context, const MatchState& state);
  // A frame ran to its end (and, at one machine, is on the screen, before its pause); fps is the
  // counter the screen shows.
  void (*frameCompleted)(void* context, const MatchState& state, const StepResult& step, int fps);
  // A frame ended the match (at one machine, its result screen is not yet drawn).
  void (*matchEnded)(void* context, const MatchState& state, const StepResult& step);
};

struct FrontRun;

// Who plays besides the devices, and who watches.
struct RunSetup {
  Computers* computers = nullptr;   // the colours the computer plays
  net::Session* session = nullptr;  // a network game against another machine; the caller's
  const DriverWatch* watch = nullptr;
  bool sound = true;  // the game's sound (its files are named before the screen opens)
  SoundWatcher* keptSound = nullptr;  // the caller's, named once for many runs; none is opened
  Language language = Language::SERBO_CROATIAN;  // of the match's texts
  // The game's own screens around the match (none in --classic or in replay): the score, the
  // pause, the network's news on the screen; the caller's, for the run.
  FrontRun* front = nullptr;
};

// The screen of a paused match (the pause itself is the state's).
struct DriverPause {
  bool unfocused;  // paused when the window went to the background
  bool drawn;      // the panel is on the screen
};

struct Driver {
  RunSetup setup;
  MatchAssets assets;
  MatchState state;
  SoundWatcher* sound;
  long tick;  // the tick under way, from 0
  // The frame-rate counter: frames completed in the current one-second window, the count of the
  // last window (what the screen shows) and when the window began, in timer seconds.
  int32_t frameCount;
  int32_t shownFps;
  double fpsWindowStart;
  DriverPause pause;
  bool escSent;  // in network play, this machine's player pressed ESC
};

// Names the sounds, opens the screen and loads the pictures: the run's first match, ready for its
// first tick. A network game connects first (the arena shows meanwhile); false, with end set, when
// it could not.
bool startDriver(Driver& driver, const RunSetup& setup, RunEnd& end);
// One tick: a frame of a match, or one look of the result screen for a key. False, with end set,
// when the run ended in it.
bool driveTick(Driver& driver, RunEnd& end);
// Lets go of the pictures and the sound's watcher.
void stopDriver(Driver& driver);

// What the pause after a frame is, from the frame's own work of elapsedMs: the rest of the
// budget in whole milliseconds rounded down, 0 when the work took all of it or more.
int framePauseMs(double elapsedMs);

// The whole run: start, ticks until it ends, stop.
RunEnd runMatches(const RunSetup& setup);
