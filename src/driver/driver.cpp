#include "driver/driver.h"

#include <cmath>

#include "driver/front_screens.h"
#include "driver/sources.h"
#include "match/actions.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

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
  if (net::Session* session = driver.setup.session; session != nullptr) {
    driver.escSent = driver.escSent || input.esc;
    TickInput local = input;
    const TankColour own = net::sessionColour(*session);
    local.tanks[own] = eitherTank(input);
    local.tanks[otherColour(own)] = TankInputs{};
    const net::SessionEnd exchanged =
        net::exchangeTick(*session, static_cast<uint32_t>(driver.tick), local, input);
    if (exchanged != net::SessionEnd::NONE) {
      end = runEndOf(exchanged);
      return false;
    }
  }
  if (driver.setup.computers != nullptr)
    computersPlay(*driver.setup.computers, driver.state, input);
  return true;
}

// Everything that watches a step hears of it in the same order: the sound first (a tool that lists
// the sounds sees this step's), then the network's hash, then the computers, then the tool.
void heard(Driver& driver, const StepResult& step) {
  if (driver.sound != nullptr) soundHearsStep(*driver.sound, driver.state, step);
  if (driver.setup.session != nullptr) {
    net::hashState(*driver.setup.session, driver.state, static_cast<uint32_t>(driver.tick));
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
void driveFrame(Driver& driver, const TickInput& input) {
  const DriverWatch* watch = driver.setup.watch;
  lockScreen();
  clearScreen();
  const double frameStart = timerSeconds();
  const StepResult step = stepMatch(driver.state, input);
  if (step.outcome != OUTCOME_NONE) {
    heard(driver, step);
    if (driver.setup.computers != nullptr) computersSeeMatchEnd(*driver.setup.computers);
    if (watch != nullptr && watch->matchEnded != nullptr) {
      watch->matchEnded(watch->context, driver.state, step);
    }
    // The result screen is a change of screen: keys tapped during the match mean nothing there. A
    // key held now still reads as down at its first look.
    forgetKeyPresses();
    countMatch(driver, step.outcome);
    ScoreText score;
    drawResultScreen(outcomeOf(step.outcome), resultTexts(driver, step.outcome, score));
    return;
  }
  drawMatch(driver.assets, driver.state, step);
  countFrame(driver);
  drawFps(driver.shownFps);
  unlockScreen(-1, -1);
  frameShown(driver);
  heard(driver, step);
  if (driver.setup.computers != nullptr) computersSeeFrame(*driver.setup.computers, driver.state);
  if (watch != nullptr && watch->frameCompleted != nullptr) {
    watch->frameCompleted(watch->context, driver.state, step, driver.shownFps);
  }
  sleepMs(framePauseMs((timerSeconds() - frameStart) * 1000.0));
}

// One look of the result screen: SPACE begins the next match at once, in the next tick; otherwise
// it looks again after its pause.
void driveResult(Driver& driver, const TickInput& input) {
  const StepResult step = stepMatch(driver.state, input);
  if (step.nextMatch) {
    // Keys tapped while the screen waited were not meant for the next match.
    forgetKeyPresses();
    return;
  }
  sleepMs(RESULT_POLL_MS);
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
  // A pause held from before the run (a pad's Start on the title) is not a press.
  driver.pause.held = true;
  if (setup.session != nullptr) {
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
  const bool frame = !showingResult(driver.state);
  if (watch != nullptr && watch->tickBegins != nullptr)
    watch->tickBegins(watch->context, driver.tick);
  if (frame && watch != nullptr && watch->frameStarted != nullptr) {
    watch->frameStarted(watch->context, driver.state);
  }
  TickInput input{};
  if (!gatherInputs(driver, input, end)) return false;
  if (watch != nullptr && watch->inputsGathered != nullptr) {
    watch->inputsGathered(watch->context, driver.tick, input);
  }
  if (driver.sound != nullptr) soundSeesMute(*driver.sound, input.mute);
  if (input.esc) {
    end = escEnd(driver);
    return false;
  }
  if (drivePausedTick(driver, input)) {
    // Nothing moves.
  } else if (frame) {
    driveFrame(driver, input);
  } else {
    // A pad's Start goes on from the result screen as SPACE does.
    TickInput looked = input;
    looked.space = input.space || input.pause;
    driveResult(driver, looked);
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
