/*
 * Runs the title screen as a loop of look, step and draw. runTitle reads the presses, stepTitle
 * applies them to the TitleState and may return a way to play, and drawTitle paints the whole
 * screen from the state and the view. While an address is being typed, stepTyping takes over all
 * the presses, so letters that would choose a way go into the address instead. The state belongs
 * to the caller, so the level and the address outlast one showing of the title.
 */
#include "front/title.h"

#include <cctype>
#include <cstdio>

#include "front/art.h"
#include "front/texts.h"
#include "match/result_screen.h"
#include "net/address.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

constexpr const char* NAME = "OKLOPNIK";
constexpr int NAME_Y = 14;
constexpr int SUBTITLE_Y = 70;
constexpr int TANKS_Y = 88;
constexpr int COLUMN_X[COLOUR_COUNT] = {16, 328};
constexpr int COLUMN_CHARS = 37;
constexpr int LABEL_CHARS = 9;
constexpr int COMMON_KEYS_Y = 272;
constexpr int WAYS_X = 40;
constexpr int WAYS_Y = 296;
constexpr int WAY_LINE = 16;
constexpr int TYPING_Y = 382;
constexpr int SCORE_Y = 428;
constexpr int LANGUAGE_Y = 462;

// The order settles what happens when several presses come in one look: ESC drops the rest,
// Backspace removes the last character just added, and Enter judges the address as edited. ESC
// leaves the address itself as it was.
void stepTyping(TitleState& state, const FrontPresses& presses, std::optional<Way>& way) {
  if (presses.pressed[FRONT_ESC]) {
    state.typing = false;
    state.badAddress = false;
    return;
  }
  for (const char c : presses.typed) {
    // At 59 characters one more fits; at 60 it is dropped, as spaces are at any length. Either way
    // the error message goes, since the player is typing again.
    if (c != ' ' && state.address.size() < ADDRESS_LIMIT) state.address += c;
    state.badAddress = false;
  }
  if (presses.pressed[FRONT_BACKSPACE] && !state.address.empty()) {
    state.address.pop_back();
    state.badAddress = false;
  }
  if (presses.pressed[FRONT_ENTER]) {
    net::JoinTarget target;
    // Only whether the address parses matters here. The target is discarded, and the caller finds
    // the text in state.address.
    if (net::parseJoinTarget(state.address.c_str(), target)) {
      state.typing = false;
      way = Way::JOIN;
    } else {
      state.badAddress = true;
    }
  }
}

void drawTank(const TitleView& view, TankColour colour) {
  const FrontTexts& texts = frontTexts(view.language);
  const int x = COLUMN_X[colour];
  drawImage(tankFrame(*view.assets, colour, 0), static_cast<float>(x - 8),
            static_cast<float>(TANKS_Y - 8), DRAW_TRANSPARENT);
  drawText(texts.tankHeads[colour], x + 44, TANKS_Y + 12, colourOfTank(colour));
  int y = TANKS_Y + 44;
  for (int action = 0; action < PLAYER_ACTION_COUNT; ++action) {
    drawText(texts.actionLabels[action], x, y, FRONT_GREY);
    const int lines = drawWrapped(view.names->tanks[colour][action], x + LABEL_CHARS * GLYPH, y,
                                  COLUMN_CHARS - LABEL_CHARS, FRONT_WHITE);
    // Names wrap at 37 - 9 = 28 characters, and each further line pushes the next action down. An
    // empty result still counts as one line.
    y += (lines > 0 ? lines : 1) * LINE_HEIGHT + 4;
  }
}

void drawWay(int row, const char* key, const std::string& text) {
  const int y = WAYS_Y + row * WAY_LINE;
  drawText(key, WAYS_X, y, FRONT_YELLOW);
  drawText(text.c_str(), WAYS_X + 7 * GLYPH, y, FRONT_WHITE);
}

}  // namespace

std::optional<Way> stepTitle(TitleState& state, const FrontPresses& presses) {
  std::optional<Way> way;
  if (state.typing) {
    stepTyping(state, presses, way);
    return way;
  }
  // The level stops at either end instead of wrapping round. It is changed before a way is chosen,
  // so an arrow and C in the same look start the game at the new level.
  if (presses.pressed[FRONT_LEFT] && state.level > LEVEL_EASY) {
    state.level = static_cast<LevelIndex>(state.level - 1);
  }
  if (presses.pressed[FRONT_RIGHT] && state.level < LEVEL_HARD) {
    state.level = static_cast<LevelIndex>(state.level + 1);
  }
  if (presses.pressed[FRONT_ESC]) return Way::QUIT;
  if (presses.pressed[FRONT_SPACE]) return Way::LOCAL;
  // The first letter that means something decides, in either case, and the characters after it in
  // this look are dropped: "xjh" opens the typing with the address unchanged.
  for (const char c : presses.typed) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'c':
        return Way::COMPUTER;
      case 'h':
        return Way::HOST;
      case 'j':
        state.typing = true;
        state.badAddress = false;
        return std::nullopt;
      default:
        break;
    }
  }
  return std::nullopt;
}

void drawTitle(const TitleState& state, const TitleView& view) {
  const FrontTexts& texts = frontTexts(view.language);
  lockScreen();
  clearScreen();
  // The name is centred by hand on a width of 640: the room its eight letters leave is halved.
  const int nameWidth = static_cast<int>(std::char_traits<char>::length(NAME)) * SHOT_LETTER_SIZE;
  drawShotLetters(*view.assets, NAME, (640 - nameWidth) / 2, NAME_Y);
  drawCentred(texts.subtitle, SUBTITLE_Y, FRONT_GREY);
  drawTank(view, COLOUR_GREEN);
  drawTank(view, COLOUR_BLUE);
  drawCentred(texts.commonKeys, COMMON_KEYS_Y, FRONT_GREY);

  char line[96];
  drawWay(0, "SPACE", texts.wayLocal);
  std::snprintf(line, sizeof line, "%s < %s >  %s", texts.wayComputer,
                texts.levelNames[state.level], texts.levelHint);
  drawWay(1, "C", line);
  std::snprintf(line, sizeof line, "%s %u", texts.wayHost, unsigned{view.hostPort});
  drawWay(2, "H", line);
  drawWay(3, "J", texts.wayJoin);
  drawWay(4, "ESC", texts.wayQuit);

  if (state.typing) {
    // The buffer is enough for an address within ADDRESS_LIMIT: the longer prompt has 30
    // characters, so 30 + 1 + 60 + 1 for the cursor and the ending null make 93 of 96.
    std::snprintf(line, sizeof line, "%s %s_", texts.typeAddress, state.address.c_str());
    drawText(line, WAYS_X, TYPING_Y, FRONT_YELLOW);
    drawText(texts.typeHint, WAYS_X, TYPING_Y + LINE_HEIGHT, FRONT_GREY);
    if (state.badAddress) drawText(texts.badAddress, WAYS_X, TYPING_Y + 2 * LINE_HEIGHT, FRONT_RED);
  }
  if (view.score != nullptr) {
    drawCentred(texts.score, SCORE_Y, FRONT_GREY);
    drawScoreLine(scoreText(*view.score, view.language), SCORE_Y + LINE_HEIGHT);
  }
  drawCentred(texts.otherLanguage, LANGUAGE_Y, FRONT_GREY);
  unlockScreen(-1, -1);
}

Way runTitle(TitleState& state, const TitleView& view) {
  platform::acceptTypedText(true);
  forgetKeyPresses();
  // Taken after text input is switched on, so keys still held and text already waiting from the
  // screen before choose nothing here.
  FrontKeys keys = frontKeysNow();
  drawTitle(state, view);
  std::optional<Way> way;
  while (!way) {
    if (platform::quitRequested()) {
      way = Way::QUIT;
      break;
    }
    // A copy to compare with, so that the screen is redrawn only after a look that changed the
    // level, the address or the typing.
    const TitleState before = state;
    way = stepTitle(state, readFrontPresses(keys));
    if (!way && !(state == before)) drawTitle(state, view);
    if (!way) sleepMs(RESULT_POLL_MS);
  }
  // Reached on every way out, the window's close request included, so text input doesn't stay on
  // after the title.
  platform::acceptTypedText(false);
  return *way;
}
