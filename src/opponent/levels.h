// The computer's levels: how late it sees, how well it aims and how readily it fires. Nothing else
// differs between them; the rules are the players'.
#pragma once

enum LevelIndex { LEVEL_EASY, LEVEL_NORMAL, LEVEL_HARD, LEVEL_COUNT };

struct Level {
  const char* name;
  // Frames between a frame and the one it decides by: it sees the match as it stood this long ago.
  int reactionFrames;
  // How far its idea of where the other tank is strays, per pixel of distance.
  double aimError;
  // The chance per frame that it fires when it believes a shot would hit.
  double eagerness;
};

inline constexpr Level LEVELS[LEVEL_COUNT] = {
    {"easy", 12, 0.45, 0.03},
    {"normal", 6, 0.25, 0.10},
    {"hard", 2, 0.01, 1.0},
};

inline constexpr LevelIndex DEFAULT_LEVEL = LEVEL_NORMAL;

// The longest reaction delay, which the computer's memory of frames must hold.
inline constexpr int LONGEST_REACTION = 12;
