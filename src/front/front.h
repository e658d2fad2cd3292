// What the game's own screens keep over one way of playing, for the frame driver that shows them
// around the match: the language, the score, the keys the pause panel names, and the network's
// news as the session last told it.
#pragma once

#include "front/keys.h"
#include "front/news.h"
#include "front/score.h"
#include "match/texts.h"

struct FrontRun {
  Language language = Language::SERBO_CROATIAN;
  Score score{};
  BoundNames names;
  NetworkNews news;        // the last the session told; an end's, once network play ended so
  bool lateShown = false;  // the banner is up for the wait under way
};

// How long the news of a connection stays on the screen before the first match begins.
inline constexpr int CONNECTED_NEWS_MS = 1500;
