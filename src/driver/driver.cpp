#include "driver/driver.h"

#include <cmath>

#include "driver/front_screens.h"
#include "driver/sources.h"
#include "match/actions.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

static_assert(LONGEST_CHOSEN_INPUT_DELAY == net::MAX_CHOSEN_DELAY,
              "the controls file takes the delays the network takes");

RunEnd runEndOf(net::SessionEnd end) {
  switch (end) {
    case net::SessionEnd::NO_GAME:
      return RunEnd::NO_GAME;
    case net::SessionEnd::OTHER_LEFT:
      return RunEnd::OTHER_LEFT;
    case net::SessionEnd::GAMES_DIFFER:
      return RunEnd::GAMES_DIFFER;
    case net::SessionEnd::NONE:
    case net::SessionEnd::LEFT:
      break;
  }
  return RunEnd::ESC;
}

// The tick's inputs from every source: the devices, then the other machine's, which may mean a
// wait, then the computer's colours. False, with end set, when the network game ended.
bool gatherInputs(Driver& driver, TickInput& input, RunEnd& end) {
  input = devicesInput();
  // The game as it always was has no pause; the other machine's is played all the same.
  if (driver.setup.front == nullptr) input.pause = false;
  if (net::Session* session = driver.setup.session; session != nullptr) {
    driver.escSent = driver.escSent || input.esc;
    TickInput local = input;
    const TankColour own = net::sessionColour(*session);
    local.tanks[own] = eitherTank(input);
    local.tanks[otherColour(own)] = TankInputs{};
    const net::SessionEnd exchanged =
        net::prepareTick(*session, static_cast<uint32_t>(driver.tick), local, driver.state, input);
    if (exchanged != net::SessionEnd::NONE) {
      end = runEndOf(exchanged);
      return false;
    }
  }
  if (driver.setup.computers != nullptr)
    computersPlay(*driver.setup.computers, driver.state, input);
  return true;
}

// A tool sees the ticks as both machines agree on them: in a game at one machine every tick at
// once, as it is stepped; over the network each tick once it is confirmed, which may be a few
// ticks later (the steps on guesses are this machine's alone).
bool reportsAtOnce(const Driver& driver) {
  return driver.setup.session == nullptr;
}

void reportFrameStart(const Driver& driver, const MatchState& before) {
  const DriverWatch* watch = driver.setup.watch;
  if (watch != nullptr && watch->frameStarted != nullptr)
    watch->frameStarted(watch->context, before);
}

void reportStep(const Driver& driver, const MatchState& after, const StepResult& step) {
  const DriverWatch* watch = driver.setup.watch;
  if (watch == nullptr) return;
  if (step.outcome != OUTCOME_NONE) {
    if (watch->matchEnded != nullptr) watch->matchEnded(watch->context, after, step);
  } else if (!step.paused && watch->frameCompleted != nullptr) {
    watch->frameCompleted(watch->context, after, step, driver.shownFps);
  }
}

void reportInputs(const Driver& driver, long tick, const TickInput& input) {
  const DriverWatch* watch = driver.setup.watch;
  if (watch != nullptr && watch->tickPlayed != nullptr)
    watch->tickPlayed(watch->context, tick, input);
}

// The network's confirmed ticks, to the tool.
void reportConfirmed(Driver& driver) {
  net::ConfirmedTick confirmed;
  while (net::takeConfirmed(*driver.setup.session, confirmed)) {
    reportInputs(driver, confirmed.tick, confirmed.input);
    if (showingResult(confirmed.before)) continue;
    reportFrameStart(driver, confirmed.before);
    reportStep(driver, confirmed.after, confirmed.result);
  }
}

// The sound hears each step as it is stepped, guesses and all.
void heard(Driver& driver, const StepResult& step) {
  if (driver.sound == nullptr) return;
  // A paused match has no engines to hear.
  if (step.paused) {
    soundStopsEngines(*driver.sound);
  } else {
    soundHearsStep(*driver.sound, driver.state, step);
  }
}

void countFrame(Driver& driver) {
  driver.frameCount += 1;
  if (driver.fpsWindowStart + 1.0 <= timerSeconds()) {
    driver.shownFps = driver.frameCount;
    driver.frameCount = 0;
    driver.fpsWindowStart = timerSeconds();
  }
}

// A frame: stepped, drawn and paced; an outcome puts up the result screen at once, without a
// pause, and the result screen's first look for a key follows in the next tick.
StepResult driveFrame(Driver& driver, const TickInput& input) {
  const double frameStart = timerSeconds();
  const StepResult step = stepMatch(driver.state, input);
  // The sound first: a tick's sounds go to the mixer as soon as it is stepped, not after it is
  // drawn and shown.
  heard(driver, step);
  if (step.paused) {
    showPause(driver, step);
    sleepMs(RESULT_POLL_MS);
    return step;
  }
  lockScreen();
  clearScreen();
  if (step.outcome != OUTCOME_NONE) {
    if (driver.setup.computers != nullptr) computersSeeMatchEnd(*driver.setup.computers);
    if (reportsAtOnce(driver)) reportStep(driver, driver.state, step);
    // The result screen is a change of screen: keys tapped during the match mean nothing there. A
    // key held now still reads as down at its first look.
    forgetKeyPresses();
    countMatch(driver, step.outcome);
    ScoreText score;
    drawResultScreen(outcomeOf(step.outcome), resultTexts(driver, step.outcome, score));
    return step;
  }
  drawMatch(driver.assets, driver.state, step);
  goneOnFromPause(driver);
  countFrame(driver);
  drawFps(driver.shownFps);
  unlockScreen(-1, -1);
  frameShown(driver);
  if (driver.setup.computers != nullptr) computersSeeFrame(*driver.setup.computers, driver.state);
  if (reportsAtOnce(driver)) reportStep(driver, driver.state, step);
  int pause = framePauseMs((timerSeconds() - frameStart) * 1000.0);
  if (driver.setup.session != nullptr) pause += net::pacingAdjustMs(*driver.setup.session);
  sleepMs(pause);
  return step;
}

// One look of the result screen: SPACE begins the next match at once, in the next tick; otherwise
// it looks again after its pause.
StepResult driveResult(Driver& driver, const TickInput& input) {
  const StepResult step = stepMatch(driver.state, input);
  if (step.nextMatch) {
    // Keys tapped while the screen waited were not meant for the next match.
    forgetKeyPresses();
    return step;
  }
  sleepMs(RESULT_POLL_MS);
  return step;
}

}  // namespace

int exitStatusOf(RunEnd end) {
  switch (end) {
    case RunEnd::ESC:
    case RunEnd::OTHER_ESC:
    case RunEnd::CLOSED:
      return 0;
    case RunEnd::NO_GAME:
      return net::EXIT_NO_GAME;
    case RunEnd::OTHER_LEFT:
    case RunEnd::GAMES_DIFFER:
      return net::EXIT_NETWORK;
  }
  return 0;
}

int framePauseMs(double elapsedMs) {
  double pause = std::floor(FRAME_BUDGET_MS - elapsedMs);
  if (!(pause >= 0.0)) pause = 0.0;
  // A clock that stepped backwards must not turn into a long or undefined sleep.
  if (pause > FRAME_BUDGET_MS) pause = FRAME_BUDGET_MS;
  return static_cast<int>(pause);
}

bool startDriver(Driver& driver, const RunSetup& setup, RunEnd& end) {
  driver = Driver{};
  driver.setup = setup;
  platform::useActions(GAME_ACTIONS);
  platform::useSettings(GAME_SETTINGS);
  // The sounds are named before the screen opens, which loads them.
  driver.sound = setup.keptSound != nullptr ? setup.keptSound
                 : setup.sound              ? openMatchSound()
                                            : nullptr;
  openScreen(640, 480, 32, 1, 1, 0);
  setWindowTitle(matchTexts(setup.language).windowTitle);
  setMouse(-1, -1, 0, -1);
  driver.assets = loadMatchAssets();
  driver.state = newMatchState();
  driver.fpsWindowStart = timerSeconds();
  // A pause held from before the run (a pad's Start on the title) is not a press; both machines of
  // a network game begin alike.
  driver.state.pauseHeld = true;
  if (setup.session != nullptr) {
    // The host's choice holds for both machines.
    net::chooseInputDelay(*setup.session, platform::settingValue(SETTING_NET_DELAY));
    drawConnecting(driver);
    const net::SessionEnd connected = net::connectSession(
        *setup.session, static_cast<uint32_t>(driver.tick), watchSession, &driver);
    if (connected != net::SessionEnd::NONE) {
      end = connected == net::SessionEnd::LEFT && platform::quitRequested() ? RunEnd::CLOSED
                                                                            : runEndOf(connected);
      return false;
    }
    if (!showConnected(driver, end)) return false;
  }
  return true;
}

bool driveTick(Driver& driver, RunEnd& end) {
  const DriverWatch* watch = driver.setup.watch;
  net::Session* session = driver.setup.session;
  if (watch != nullptr && watch->tickBegins != nullptr)
    watch->tickBegins(watch->context, driver.tick);
  if (reportsAtOnce(driver) && !showingResult(driver.state)) reportFrameStart(driver, driver.state);
  TickInput input{};
  const bool gathered = gatherInputs(driver, input, end);
  // Over the network the state may have been corrected meanwhile: what the tick is follows it.
  const bool frame = !showingResult(driver.state);
  if (session != nullptr) {
    reportConfirmed(driver);
    const net::Restepped* restepped = nullptr;
    const int count = net::correctionsOfLastTick(*session, restepped);
    for (int k = 0; driver.sound != nullptr && k < count; ++k) {
      soundHearsCorrection(*driver.sound, restepped[k].was, restepped[k].now,
                           static_cast<uint32_t>(driver.tick) - restepped[k].tick);
    }
    // A pause panel stands over the state it was drawn on.
    if (count > 0) driver.pause.drawn = false;
  }
  if (!gathered) return false;
  if (watch != nullptr && watch->inputsGathered != nullptr) {
    watch->inputsGathered(watch->context, driver.tick, input);
  }
  if (reportsAtOnce(driver)) reportInputs(driver, driver.tick, input);
  if (driver.sound != nullptr) soundSeesMute(*driver.sound, input.mute);
  if (input.esc) {
    end = escEnd(driver);
    return false;
  }
  if (frame) pauseWhenUnfocused(driver);
  const StepResult step = frame ? driveFrame(driver, input) : driveResult(driver, input);
  if (session != nullptr) {
    net::tickStepped(*session, input, step);
    reportConfirmed(driver);
  }
  ++driver.tick;
  return true;
}

void stopDriver(Driver& driver) {
  releaseMatchAssets(driver.assets);
  if (driver.sound != nullptr && driver.sound == driver.setup.keptSound) {
    soundStopsEngines(*driver.sound);
  } else {
    closeMatchSound(driver.sound);
  }
  driver.sound = nullptr;
}

RunEnd runMatches(const RunSetup& setup) {
  Driver driver;
  RunEnd end = RunEnd::ESC;
  if (startDriver(driver, setup, end)) {
    while (driveTick(driver, end)) {
    }
  }
  stopDriver(driver);
  return end;
}
