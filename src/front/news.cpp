/*
 * Draws the network's news as full screens, a banner for a late tick, and the closing screen that
 * waits for a key. drawNews picks the text by the news' kind, and endsNetworkPlay decides between
 * the look of a running session and that of an end. Each drawing function locks and unlocks the
 * screen itself, so call them without holding it. showEndNews blocks its caller until a key, the
 * time limit or the window's close.
 */
#include "front/news.h"

#include <cstdio>

#include "front/addresses.h"
#include "front/art.h"
#include "front/presses.h"
#include "front/texts.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/input/door.h"

namespace {

constexpr int HEAD_Y = 96;
constexpr int TEXT_X = 48;
constexpr int TEXT_Y = 144;
constexpr int DETAIL_CHARS = 68;
constexpr int FOOT_Y = 420;
constexpr size_t ADDRESSES_SHOWN = 6;
constexpr int LATE_Y = 448;

// Draws the lines of a news screen from y down; the next free row.
int line(const std::string& text, int y, uint32_t colour) {
  drawText(text.c_str(), TEXT_X, y, colour);
  return y + LINE_HEIGHT + 4;
}

std::string withNumber(const char* text, unsigned number) {
  return std::string(text) + " " + std::to_string(number);
}

// The code, when there is one, comes before the addresses. Each line is a whole command that the
// other player can type.
int drawWaiting(const NetworkNews& news, const FrontTexts& texts, int y) {
  y = line(withNumber(texts.waitingOnPort, news.port) + ".", y, FRONT_WHITE);
  y = line(texts.tellTheOther, y + LINE_HEIGHT, FRONT_WHITE);
  if (!news.code.empty()) y = line("    oklopnik --join " + news.code, y, FRONT_YELLOW);
  for (const std::string& address : machineAddresses(ADDRESSES_SHOWN)) {
    // The longest IPv6 address is 45 characters, 47 in brackets; with the 20 before it, the colon
    // and a port of five digits that is 73, within the buffer.
    char command[96];
    std::snprintf(command, sizeof command, "    oklopnik --join %s:%u", address.c_str(),
                  unsigned{news.port});
    y = line(command, y, FRONT_YELLOW);
  }
  return line(texts.orOnTheTitle, y + LINE_HEIGHT, FRONT_GREY);
}

int drawConnected(const NetworkNews& news, const FrontTexts& texts, int y) {
  y = line(texts.connected, y, FRONT_YELLOW);
  // Anything but blue is taken as green, so the index into youPlay stays valid.
  y = line(std::string(texts.youPlay[news.colour == COLOUR_BLUE ? COLOUR_BLUE : COLOUR_GREEN]) +
               " " + news.host + ".",
           y + LINE_HEIGHT, colourOfTank(news.colour == COLOUR_BLUE ? COLOUR_BLUE : COLOUR_GREEN));
  return line(withNumber(texts.inputDelay, static_cast<unsigned>(news.delayMs)) + " ms.", y,
              FRONT_WHITE);
}

// The headline of an end of network play.
std::string headline(const NetworkNews& news, const FrontTexts& texts) {
  switch (news.kind) {
    case NetworkNews::OTHER_LEFT:
      return texts.otherLeft;
    case NetworkNews::GAMES_DIFFER:
      return withNumber(texts.gamesDiffer, news.frame) + ".";
    case NetworkNews::OTHER_VERSION:
      return texts.otherVersion;
    case NetworkNews::UNREACHABLE:
      return std::string(texts.unreachable) + " " + news.host + ":" + std::to_string(news.port) +
             ".";
    case NetworkNews::CANNOT_WAIT:
      return withNumber(texts.cannotWait, news.port) + ".";
    case NetworkNews::CANNOT_FIND:
      return std::string(texts.cannotFind) + " " + news.host + ".";
    default:
      return "";
  }
}

}  // namespace

// Relies on the order of the kinds: those that end network play stand from OTHER_LEFT on, and a
// new one must go there too.
bool endsNetworkPlay(const NetworkNews& news) {
  return news.kind >= NetworkNews::OTHER_LEFT;
}

void drawNews(const NetworkNews& news, Language language) {
  const FrontTexts& texts = frontTexts(language);
  lockScreen();
  clearScreen();
  drawCentred(texts.networkHead, HEAD_Y, FRONT_YELLOW);
  int y = TEXT_Y;
  switch (news.kind) {
    case NetworkNews::WAITING:
      drawWaiting(news, texts, y);
      break;
    case NetworkNews::CONNECTING:
      line(std::string(texts.connectingTo) + " " + news.host + ":" + std::to_string(news.port) +
               "...",
           y, FRONT_WHITE);
      break;
    case NetworkNews::MEASURING:
      line(texts.measuring, y, FRONT_WHITE);
      break;
    case NetworkNews::CONNECTED:
      drawConnected(news, texts, y);
      break;
    default:
      // A kind that is neither named above nor an end gets just the head and the foot.
      if (endsNetworkPlay(news)) {
        y = line(headline(news, texts), y, FRONT_RED);
        // The session's own line tells what the headline cannot: the versions, or what answered.
        const bool detailed =
            news.kind == NetworkNews::OTHER_VERSION || news.kind == NetworkNews::UNREACHABLE;
        if (detailed && !news.said.empty()) {
          drawWrapped(news.said, TEXT_X, y + LINE_HEIGHT, DETAIL_CHARS, FRONT_GREY);
        }
      }
      break;
  }
  drawCentred(endsNetworkPlay(news) ? texts.anyKey : texts.escBack, FOOT_Y, FRONT_GREY);
  unlockScreen(-1, -1);
}

void drawLateBanner(Language language) {
  const FrontTexts& texts = frontTexts(language);
  lockScreen();
  // The box covers rows 442 to 461, and the unlock below names the same band, 442 to 462.
  drawBox(160, LATE_Y - 6, 320, GLYPH + 12, FRONT_PANEL, FRONT_PANEL_EDGE);
  drawCentred(texts.late, LATE_Y, FRONT_YELLOW);
  unlockScreen(LATE_Y - 6, LATE_Y + GLYPH + 6);
}

// False only when the window asked to close; a key and the end of the time both give true.
bool showEndNews(const NetworkNews& news, Language language) {
  // Any key at all: the typed text counts the keys that no action reads.
  platform::acceptTypedText(true);
  // Presses from before this screen are dropped and the keys' present state is the starting point,
  // so that a key still held from the match does not close the news at once.
  forgetKeyPresses();
  FrontKeys keys = frontKeysNow();
  drawNews(news, language);
  const double until = timerSeconds() + END_NEWS_MS / 1000.0;
  bool open = true;
  while (timerSeconds() < until) {
    // Leaves by break, not return, so that typed text is switched off again on every way out.
    if (platform::quitRequested()) {
      open = false;
      break;
    }
    if (readFrontPresses(keys).any()) break;
    sleepMs(RESULT_POLL_MS);
  }
  platform::acceptTypedText(false);
  return open;
}
