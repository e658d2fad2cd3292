// The network's news on the screen: waiting (with what to tell the other player), connecting,
// connected, the other machine late, and every way network play ends. What the session says on
// stderr stays as it is; these screens say it again in the game's language.
#pragma once

#include <cstdint>
#include <string>

#include "match/colour.h"
#include "match/texts.h"

struct NetworkNews {
  enum Kind {
    NONE,
    WAITING,        // the host waits on port
    CONNECTING,     // the joiner reaches for host:port
    MEASURING,      // the host has a player and measures the connection
    CONNECTED,      // this machine plays colour against host, with delayMs of input delay
    LATE,           // the other machine's inputs are late
    OTHER_LEFT,     // the ends of network play, each shown until a key or a few seconds pass
    GAMES_DIFFER,   // at frame
    OTHER_VERSION,  // said tells the versions
    UNREACHABLE,    // nobody answered at host:port, or it refused; said tells which
    CANNOT_WAIT,    // the host could not have its port
    CANNOT_FIND,    // the name host has no address
  };
  Kind kind = NONE;
  uint16_t port = 0;
  std::string code;  // WAITING: the code the other player may join by across the internet
  std::string host;  // whom it joins, or whom it plays against
  TankColour colour = NO_COLOUR;
  int delayMs = 0;
  uint32_t frame = 0;
  std::string said;  // the session's line on stderr, shown as a detail

  bool operator==(const NetworkNews&) const = default;
};

// Whether the news is one of the ends of network play.
bool endsNetworkPlay(const NetworkNews& news);

// The whole screen for news other than LATE, shown.
void drawNews(const NetworkNews& news, Language language);

// A line over whatever the screen shows: the other machine is late. Shown.
void drawLateBanner(Language language);

// How long an end's news stays up without a key.
inline constexpr int END_NEWS_MS = 5000;

// Shows an end's news until a key is pressed or END_NEWS_MS pass. False when the window asked to
// close meanwhile.
bool showEndNews(const NetworkNews& news, Language language);
