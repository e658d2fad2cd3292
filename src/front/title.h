// The title: the game's name, both tanks with the keys bound to them now, and the ways to play.
// SPACE two players at this machine, C against the computer (the left and right keys choose its
// level), H hosts a network game, J joins one (an address is typed: Enter, Backspace, ESC back),
// ESC quits. Its step is pure; the screen is drawn only when what it shows changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "front/keys.h"
#include "front/presses.h"
#include "front/score.h"
#include "match/draw.h"
#include "opponent/levels.h"

enum class Way { LOCAL, COMPUTER, HOST, JOIN, QUIT };

inline constexpr size_t ADDRESS_LIMIT = 60;  // characters of an address typed

struct TitleState {
  LevelIndex level = DEFAULT_LEVEL;
  bool typing = false;      // J: an address is being typed
  std::string address;      // as typed, kept for the next time
  bool badAddress = false;  // Enter found no HOST or HOST:PORT in it

  bool operator==(const TitleState&) const = default;
};

// One look's presses: the way they choose, if any. The computer plays at state.level; JOIN joins
// state.address.
std::optional<Way> stepTitle(TitleState& state, const FrontPresses& presses);

struct TitleView {
  const MatchAssets* assets;
  const BoundNames* names;
  const Score* score;  // the last way's; null before any
  uint16_t hostPort;
  Language language;
};

// The whole screen, shown.
void drawTitle(const TitleState& state, const TitleView& view);

// Shows the title until a way is chosen: QUIT for ESC or a close request of the window.
Way runTitle(TitleState& state, const TitleView& view);
