// Players of the tests' own that react to what they see, to measure the computer against, and the
// runs of matches they play, written down as replay scripts:
//
//   - the quick player: it never drives, turns toward the other tank as it saw it a given number
//     of frames ago, and fires whenever a shot would hit; leading its shots, it turns toward where
//     the other tank will be if it drives straight on, which makes it the strong player below;
//   - the sequence player: one key sequence, pressed from the first frame of every match, then
//     nothing; the sequence is what the strong player pressed in a match it won;
//   - the chaser: it circles the bird close by, at a distance and a speed its own dice choose for
//     each match, round to the place across the bird from the other tank, so that the bird stays
//     between them; it gets out of the way of shots it sees coming and fires whenever a shot
//     would hit.
//
// A run is played in this process against the computer's own mind, frame by frame on the match's
// rules (both tanks steered and fired, moved, the shots flown and tested slot by slot), and what
// the player pressed becomes one script for the whole run. The replay tool then plays the script
// again with the computer, and that is what is counted: a match the replay ends otherwise than
// here is a disagreement, which the lines report.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "match/shots.h"
#include "match/state.h"
#include "match/tank.h"
#include "opponent/levels.h"
#include "opponent/sight.h"
#include "opponent/think.h"
#include "support/person_player.h"

namespace scripted {

using persontest::angleOfHeading;
using persontest::angleToward;
using persontest::FRAME_MS;
using persontest::wrapAngle;

constexpr double BIRD_CENTRE_X = BIRD_X + BIRD_BOX_SIZE / 2.0;
constexpr double BIRD_CENTRE_Y = BIRD_Y + BIRD_BOX_SIZE / 2.0;

// --- The match, a frame at a time --------------------------------------------------------------

// One frame of the match under both players' inputs, stepped by the match's own step. Its
// outcome, or null.
inline const Outcome* stepFrame(MatchState& game, const TankInputs& green, const TankInputs& blue) {
  TickInput input{};
  input.tanks[COLOUR_GREEN] = green;
  input.tanks[COLOUR_BLUE] = blue;
  const StepResult step = stepMatch(game, input);
  return step.outcome == OUTCOME_NONE ? nullptr : &outcomeOf(step.outcome);
}

// --- Aiming, as the quick player and the chaser do it ------------------------------------------

inline double centreX(const TankSight& tank) {
  return tank.x + TANK_BOX_OFFSET + TANK_BOX_SIZE / 2.0;
}
inline double centreY(const TankSight& tank) {
  return tank.y + TANK_BOX_OFFSET + TANK_BOX_SIZE / 2.0;
}

// Where the other tank goes from the frame seen, if it drives straight on as it was: path[k] is
// k frames after it.
constexpr int AIM_PATH = 100;
struct Path {
  TankSight at[AIM_PATH];
};

inline Path straightOn(const TankSight& seen) {
  Path path;
  path.at[0] = seen;
  for (int k = 1; k < AIM_PATH; ++k) {
    path.at[k] = path.at[k - 1];
    stepSight(path.at[k], TankInputs{});
  }
  return path;
}

// Whether a shot fired from `shooter` in the coming frame meets the tank on its path, which starts
// `late` frames before that frame, and never comes near the bird.
inline bool shotWouldHit(const TankSight& shooter, const Path& path, int late) {
  ShotSight shot = spawnShot(shooter);
  bool hits = false;
  for (int k = 1; stepShot(shot); ++k) {
    if (shotMeetsBird(shot.x, shot.y, 2.0)) return false;
    if (!hits && late + k < AIM_PATH && shotMeetsTank(shot.x, shot.y, path.at[late + k], 0.0)) {
      hits = true;
    }
  }
  return hits;
}

// The turn toward where a shot meets the tank on its path (+1 left, -1 right, 0 when it is
// within half a turn's step), and whether, turning so or not, a shot fired now would hit.
struct Aim {
  int turn;
  bool fire;
};

// Whether one of the shots in flight, as last seen, meets the tank on its path.
inline bool shotOnItsWay(const ShotSight (&shots)[SHOT_POOL_SIZE], const Path& path, int late) {
  for (const ShotSight& flying : shots) {
    if (!flying.active) continue;
    ShotSight shot = flying;
    for (int k = 1; late + k < AIM_PATH && stepShot(shot); ++k) {
      if (shotMeetsTank(shot.x, shot.y, path.at[late + k], 0.0)) return true;
    }
  }
  return false;
}

inline Aim aimAt(const TankSight& me, const ShotSight (&mine)[SHOT_POOL_SIZE], const Path& path,
                 int late) {
  // With or without a turn, the first heading from which a shot would hit; none while one of its
  // shots is on its way to the tank already.
  const bool onItsWay = shotOnItsWay(mine, path, late);
  for (const int turn : {0, 1, -1}) {
    TankSight shooter = me;
    TankInputs in{};
    in.turnLeft = turn > 0;
    in.turnRight = turn < 0;
    steerSight(shooter, in);
    if (shotWouldHit(shooter, path, late)) return {turn, !onItsWay};
  }
  // Otherwise toward the meeting point of a shot and the tank, worked out twice over.
  const double mx = centreX(me), my = centreY(me);
  int frames = late;
  for (int round = 0; round < 2; ++round) {
    const TankSight& there = path.at[std::min(frames, AIM_PATH - 1)];
    frames =
        late + static_cast<int>(std::hypot(centreX(there) - mx, centreY(there) - my) / SHOT_SPEED);
  }
  const TankSight& there = path.at[std::min(frames, AIM_PATH - 1)];
  const double off =
      wrapAngle(angleToward(centreX(there) - mx, centreY(there) - my) - angleOfHeading(me.heading));
  const double halfStep = TURN_STEP * 3.14 / 360.0;
  return {off > halfStep ? 1 : off < -halfStep ? -1 : 0, false};
}

// Whether the tank, pressing `first` in the coming frame and then holding `then`, stays clear of
// the shots seen `late` frames ago for as long as they can reach it.
inline bool staysClear(const TankSight& me, const TankInputs& first, const TankInputs& then,
                       const ShotSight (&shots)[SHOT_POOL_SIZE], int late) {
  constexpr int LOOK_AHEAD = 25;
  TankSight at = me;
  ShotSight flying[SHOT_POOL_SIZE];
  for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
    flying[i] = shots[i];
    for (int k = 0; k < late && flying[i].active; ++k) stepShot(flying[i]);
  }
  for (int k = 1; k <= LOOK_AHEAD; ++k) {
    stepSight(at, k == 1 ? first : then);
    for (ShotSight& shot : flying) {
      if (shot.active && stepShot(shot) && shotMeetsTank(shot.x, shot.y, at, 3.0)) return false;
    }
  }
  return true;
}

inline TankInputs inputsOf(int turn, bool accelerate, bool brake, bool fire) {
  TankInputs in{};
  in.turnLeft = turn > 0;
  in.turnRight = turn < 0;
  in.accelerate = accelerate;
  in.brake = brake;
  in.fire = fire;
  return in;
}

// --- The players --------------------------------------------------------------------------------
//
// Each has beginMatch(number) and decide(seen), which gives its inputs for the coming frame from
// the frames of the match so far: seen[k] is the match after its frame k, seen[0] its start.

struct QuickPlayer {
  TankColour colour;
  int late;    // frames between the frame it decides by and the coming one's predecessor
  bool leads;  // aims where the other tank will be; else where it saw it

  void beginMatch(long) {}
  TankInputs decide(const std::vector<Sight>& seen) const {
    const int now = static_cast<int>(seen.size()) - 1;
    const int seenFrame = now > late ? now - late : 0;
    // Its own tank stands where it stood; it knows its own heading.
    const TankSight& me = seen.back().tanks[colour];
    TankSight other = seen[seenFrame].tanks[otherColour(colour)];
    if (!leads) other.speed = 0.0;
    const Aim aim =
        aimAt(me, seen.back().shots[colour], straightOn(other), leads ? now - seenFrame : 0);
    return inputsOf(aim.turn, false, false, aim.fire);
  }
};

struct SequencePlayer {
  std::vector<TankInputs> sequence;

  void beginMatch(long) {}
  TankInputs decide(const std::vector<Sight>& seen) const {
    const size_t frame = seen.size() - 1;
    return frame < sequence.size() ? sequence[frame] : TankInputs{};
  }
};

struct Chaser {
  TankColour colour;
  int late;
  uint64_t seed;
  std::mt19937_64 dice{};
  double radius = 70.0;  // from the bird's centre to its own
  double cruise = 3.0;
  int way = 1;  // +1 round the bird one way, -1 the other

  double unit() { return static_cast<double>(dice() >> 11) * (1.0 / 9007199254740992.0); }

  void beginMatch(long match) {
    dice.seed(seed * 1000003u + static_cast<uint64_t>(match));
    radius = 60.0 + 20.0 * unit();
    cruise = 2.7 + 0.6 * unit();
    way = unit() < 0.5 ? 1 : -1;
  }

  TankInputs decide(const std::vector<Sight>& seen) {
    const int now = static_cast<int>(seen.size()) - 1;
    const int seenFrame = now > late ? now - late : 0;
    const TankSight& me = seen.back().tanks[colour];
    const TankSight& other = seen[seenFrame].tanks[otherColour(colour)];
    const Aim aim = aimAt(me, seen.back().shots[colour], straightOn(other), now - seenFrame);

    // Round the ring toward the place across the bird from the other tank, the shorter way, and
    // on the same way past the half-way; there it stands, and moves again when the other does.
    const double dx = centreX(me) - BIRD_CENTRE_X, dy = centreY(me) - BIRD_CENTRE_Y;
    const double mine = std::atan2(dy, dx);
    const double its = std::atan2(centreY(other) - BIRD_CENTRE_Y, centreX(other) - BIRD_CENTRE_X);
    const double gap = wrapAngle(its + persontest::PI - mine);
    if ((gap > 0.0 ? 1 : -1) != way && std::fabs(gap) < 3.0) way = -way;
    const bool there = std::fabs(gap) < 0.12;
    // Along the ring, with a pull back onto it.
    const double distance = std::hypot(dx, dy);
    const double pull = std::clamp((radius - distance) / 40.0, -1.0, 1.0);
    const double ux = dx / std::max(distance, 1.0), uy = dy / std::max(distance, 1.0);
    const double vx = -uy * way + ux * pull, vy = ux * way + uy * pull;
    const double off = wrapAngle(angleToward(vx, vy) - angleOfHeading(me.heading));
    int turn = off > 0.05 ? 1 : off < -0.05 ? -1 : 0;
    if (aim.fire) turn = aim.turn;
    const TankInputs wanted = inputsOf(turn, !there && me.speed < cruise,
                                       there ? me.speed > 0.0 : me.speed > cruise + 0.4, aim.fire);
    // Out of the way of the other tank's shots it sees coming: the way it wanted if that is clear,
    // else the first turn at speed that is.
    const ShotSight(&shots)[SHOT_POOL_SIZE] = seen[seenFrame].shots[otherColour(colour)];
    if (staysClear(me, wanted, wanted, shots, now - seenFrame)) return wanted;
    for (const int dodgeTurn : {1, -1, 0}) {
      const TankInputs dodge = inputsOf(dodgeTurn, me.speed < SPEED_CAP, false, false);
      if (staysClear(me, dodge, dodge, shots, now - seenFrame)) return dodge;
    }
    return wanted;
  }
};

// --- Matches and runs ---------------------------------------------------------------------------

struct PlayedMatch {
  std::vector<TankInputs> pressed;  // the player's inputs, frame by frame from the first
  int winner = 0;  // 1 for green, 2 for blue, as replay's records have it; 0 when it did not end
  std::string message;
  int frames = 0;
  bool gaveUp = false;  // the player drove onto the bird to end a match that went on too long
};

// A player that gives up drives onto the bird, which ends the match within this many frames
// unless a shot ends it first.
constexpr int GIVING_UP_FRAMES = 300;

inline TankInputs ontoTheBird(const TankSight& me) {
  const double off =
      wrapAngle(angleToward(BIRD_CENTRE_X - centreX(me), BIRD_CENTRE_Y - centreY(me)) -
                angleOfHeading(me.heading));
  // Turned toward it standing, or nearly so: at speed the tank would only go round it.
  const bool facing = std::fabs(off) < 0.3;
  return inputsOf(off > 0.05 ? 1 : off < -0.05 ? -1 : 0, facing, !facing && me.speed > 0.0, false);
}

// One match, the number `match` of its run, of the player as `colour` against the computer at
// `level`. After giveUpAt frames the player gives up. The computer is handed the frames and asked
// for its inputs as the game does: nothing pressed in the first frame, then after every frame the
// next frame's.
template <class Player>
PlayedMatch playMatch(Player& player, TankColour colour, LevelIndex level, long match,
                      int giveUpAt) {
  MatchState game = newMatchState();
  Mind mind = newMind(otherColour(colour), LEVELS[level]);
  beginMatch(mind, game, match);
  player.beginMatch(match);
  std::vector<Sight> seen = {seeGame(game)};
  TankInputs computer{};
  PlayedMatch played;
  while (played.frames < giveUpAt + GIVING_UP_FRAMES) {
    played.gaveUp = played.frames >= giveUpAt;
    const TankInputs mine =
        played.gaveUp ? ontoTheBird(seen.back().tanks[colour]) : player.decide(seen);
    played.pressed.push_back(mine);
    ++played.frames;
    const Outcome* outcome =
        colour == COLOUR_GREEN ? stepFrame(game, mine, computer) : stepFrame(game, computer, mine);
    if (outcome != nullptr) {
      played.winner = static_cast<int>(outcome->winner) + 1;
      played.message = outcome->message;
      break;
    }
    rememberFrame(mind, game);
    seen.push_back(seeGame(game));
    computer = think(mind);
  }
  return played;
}

// Matches 1 to `matches` of a run, up to the first that does not end.
template <class Player>
std::vector<PlayedMatch> playRun(Player& player, TankColour colour, LevelIndex level, int matches,
                                 int giveUpAt) {
  std::vector<PlayedMatch> run;
  for (long match = 1; match <= matches; ++match) {
    run.push_back(playMatch(player, colour, level, match, giveUpAt));
    if (run.back().winner == 0) break;
  }
  return run;
}

inline std::string keyWords(TankColour colour, const TankInputs& in) {
  const bool green = colour == COLOUR_GREEN;
  std::string words;
  if (in.turnLeft) words += green ? " left" : " d";
  if (in.turnRight) words += green ? " right" : " g";
  if (in.accelerate) words += green ? " up" : " r";
  if (in.brake) words += green ? " down" : " f";
  if (in.fire) words += green ? " ctrl" : " a";
  return words;
}

// A player's inputs frame by frame, in a script's words.
inline std::string keyWordsOf(const std::vector<TankInputs>& pressed) {
  std::string words;
  for (const TankInputs& in : pressed) words += keyWords(COLOUR_BLUE, in) + ";";
  return words;
}

// The run as one replay script. The frame that ends a match leaves the result screen waiting for
// SPACE, which comes one frame's time later, held with the next match's first keys: the screen
// sees it at its next look, and the next match begins then. So every match takes its frames' time,
// and each match's keys start with its first frame.
inline std::string runScript(const std::vector<PlayedMatch>& run, TankColour colour,
                             const std::string& title) {
  std::string script = "# " + title + "\n";
  std::string words;
  int frames = 0;
  const auto flush = [&] {
    if (frames > 0) script += std::to_string(frames * FRAME_MS) + words + "\n";
    frames = 0;
  };
  for (size_t m = 0; m < run.size(); ++m) {
    for (size_t k = 0; k < run[m].pressed.size(); ++k) {
      const std::string next =
          (m > 0 && k == 0 ? " space" : "") + keyWords(colour, run[m].pressed[k]);
      if (next != words) flush();
      words = next;
      ++frames;
    }
  }
  flush();
  return script;
}

}  // namespace scripted
