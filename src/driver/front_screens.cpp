#include "driver/front_screens.h"

#include <string>

#include "front/front.h"
#include "front/pause_panel.h"
#include "front/texts.h"
#include "match/actions.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

bool leaving() {
  return keyState(GAME_ACTIONS[ACTION_ESC].code) != 0 || platform::quitRequested();
}

NetworkNews newsOf(const Driver& driver, const net::SessionNews& told) {
  const FrontRun& front = *driver.setup.front;
  NetworkNews news;
  news.said = told.said;
  switch (told.kind) {
    case net::SessionNews::WAITING:
      news.kind = NetworkNews::WAITING;
      news.port = told.port;
      news.code = told.code;
      break;
    case net::SessionNews::CONNECTING:
      if (net::sessionColour(*driver.setup.session) == COLOUR_GREEN) {
        news.kind = NetworkNews::MEASURING;
      } else {
        news.kind = NetworkNews::CONNECTING;
        news.host = front.news.host;
        news.port = front.news.port;
      }
      break;
    case net::SessionNews::PLAYING:
      news.kind = NetworkNews::CONNECTED;
      news.colour = net::sessionColour(*driver.setup.session);
      news.host = told.peer;
      news.delayMs = told.delay * FRAME_BUDGET_MS;
      break;
    case net::SessionNews::LATE:
      news.kind = NetworkNews::LATE;
      break;
    case net::SessionNews::OTHER_VERSION:
      news.kind = NetworkNews::OTHER_VERSION;
      break;
    case net::SessionNews::UNREACHABLE:
      news.kind = NetworkNews::UNREACHABLE;
      news.host = front.news.host;
      news.port = front.news.port;
      break;
    case net::SessionNews::OTHER_LEFT:
      news.kind = NetworkNews::OTHER_LEFT;
      break;
    case net::SessionNews::GAMES_DIFFER:
      news.kind = NetworkNews::GAMES_DIFFER;
      news.frame = told.frame;
      break;
  }
  return news;
}

// The front's screen for what the session told: a news screen when it changed, the late banner
// once a wait, and an end kept for main to show once the run is over.
void showSessionNews(Driver& driver, const net::SessionNews& told) {
  FrontRun& front = *driver.setup.front;
  const NetworkNews news = newsOf(driver, told);
  if (news.kind == NetworkNews::LATE) {
    if (!front.lateShown) drawLateBanner(front.language);
    front.lateShown = true;
    return;
  }
  if (news == front.news) return;
  // What is asked of the session (whom it joins) stays for the news that name it.
  NetworkNews kept = news;
  if (kept.host.empty()) kept.host = front.news.host;
  if (kept.port == 0) kept.port = front.news.port;
  const bool changed = !(kept == front.news);
  front.news = kept;
  if (changed && !endsNetworkPlay(kept)) drawNews(kept, front.language);
}

}  // namespace

bool watchSession(void* context, const net::SessionNews& news) {
  Driver& driver = *static_cast<Driver*>(context);
  if (driver.setup.front != nullptr) showSessionNews(driver, news);
  // Only the waits of the connection ask; a key read later would be lost to the tick's inputs.
  const bool connecting =
      news.kind == net::SessionNews::WAITING || news.kind == net::SessionNews::CONNECTING;
  return connecting && leaving();
}

void drawConnecting(Driver& driver) {
  if (driver.setup.front != nullptr) return;
  lockScreen();
  clearScreen();
  drawMatch(driver.assets, driver.state, StepResult{});
  drawFps(driver.shownFps);
  unlockScreen(-1, -1);
}

bool showConnected(Driver& driver, RunEnd& end) {
  if (driver.setup.front == nullptr) return true;
  const double until = timerSeconds() + CONNECTED_NEWS_MS / 1000.0;
  while (timerSeconds() < until) {
    if (leaving()) {
      end = platform::quitRequested() ? RunEnd::CLOSED : RunEnd::ESC;
      return false;
    }
    sleepMs(RESULT_POLL_MS);
  }
  forgetKeyPresses();
  return true;
}

void pauseWhenUnfocused(Driver& driver) {
  // Local play only: over the network the other machine would go on without us.
  MatchState& state = driver.state;
  if (driver.setup.front == nullptr || driver.setup.session != nullptr || state.paused ||
      platform::devicesFocused()) {
    return;
  }
  state.paused = true;
  state.pausedBy = NO_COLOUR;
  driver.pause = {true, false};
}

void showPause(Driver& driver, const StepResult& step) {
  DriverPause& pause = driver.pause;
  if (pause.drawn) return;
  // The panel stands over the match as it stands; the first tick has no frame of its own yet.
  lockScreen();
  clearScreen();
  drawMatch(driver.assets, driver.state, step);
  drawFps(driver.shownFps);
  if (const FrontRun* front = driver.setup.front; front != nullptr) {
    drawPausePanel(
        {&front->names, &front->score, front->language, driver.state.pausedBy, pause.unfocused});
  }
  unlockScreen(-1, -1);
  pause.drawn = true;
}

void goneOnFromPause(Driver& driver) {
  if (!driver.pause.drawn) return;
  // Keys tapped during the pause were not meant for the match.
  forgetKeyPresses();
  driver.pause = {false, false};
}

void frameShown(Driver& driver) {
  if (driver.setup.front != nullptr) driver.setup.front->lateShown = false;
}

void countMatch(Driver& driver, OutcomeKind outcome) {
  if (driver.setup.front != nullptr) countWin(driver.setup.front->score, outcome);
}

ResultTexts resultTexts(const Driver& driver, OutcomeKind outcome, ScoreText& score) {
  const Language language = driver.setup.language;
  const FrontRun* front = driver.setup.front;
  if (front == nullptr) {
    return {outcomeMessage(outcome, language), matchTexts(language).resultPrompt, nullptr};
  }
  score = scoreText(front->score, language);
  return {outcomeMessage(outcome, language), frontTexts(language).resultPrompt, &score};
}

RunEnd escEnd(const Driver& driver) {
  if (platform::quitRequested()) return RunEnd::CLOSED;
  if (driver.setup.session != nullptr && !driver.escSent) return RunEnd::OTHER_ESC;
  return RunEnd::ESC;
}
