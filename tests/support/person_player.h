// A player of the tests' own that plays as a person might, to measure the computer against: it
// drives, turns toward the other tank as it saw it a moment ago, fires in bursts when it thinks
// it is aimed, keeps off the walls and the bird as a careful person does, and now and then lets go
// of every key for a while. It does not lead its shots and does not dodge.
//
// It plays green in the match itself, stepped in this process, against the computer as blue, and
// writes down what it pressed in every frame as a replay script: the replay tool with the same
// computer then plays the very same match again. So the script is made by a player that sees the
// game, and the measurement is still a replay.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "match/state.h"
#include "opponent/opponent.h"

namespace persontest {

constexpr double PI = 3.14159265358979323846;
constexpr int SEES_FRAMES_LATE = 8;  // about a quarter of a second, as people react
constexpr int FRAME_MS = 30;         // the frames' pacing on the virtual clock

inline double wrapAngle(double a) {
  while (a > PI) a -= 2.0 * PI;
  while (a <= -PI) a += 2.0 * PI;
  return a;
}

// The direction a tank moves at a heading, and the angle toward (dx, dy), as the game has them.
inline double angleOfHeading(int32_t heading) {
  return wrapAngle(heading * 3.14 / 180.0);
}
inline double angleToward(double dx, double dy) {
  return std::atan2(-dx, -dy);
}

inline double birdDistanceFromLine(double ax, double ay, double bx, double by) {
  const double px = BIRD_X + 16.0, py = BIRD_Y + 16.0;
  const double vx = bx - ax, vy = by - ay;
  const double length2 = vx * vx + vy * vy;
  double t = length2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0.0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(ax + t * vx - px, ay + t * vy - py);
}

struct Person {
  std::mt19937_64 dice;
  std::vector<Sight> seen;  // every frame of the match, from the start
  int pauseLeft = 0;
  int burstLeft = 0;
  int coolDown = 0;
  int wobbleLeft = 0;
  double wobble = 0.0;  // how far off its idea of "toward the other tank" is, in radians
  double cruise = 2.4;
  bool ended = false;
  Outcome outcome{};

  explicit Person(uint64_t seed) : dice(seed) {}

  double unit() { return static_cast<double>(dice() >> 11) * (1.0 / 9007199254740992.0); }
  int between(int low, int high) { return low + static_cast<int>(unit() * (high - low + 1)); }
};

// What the person presses in the coming frame, from the frame it saw late.
inline TankInputs personChooses(Person& person) {
  TankInputs in{};
  if (person.seen.empty()) return in;
  const int late = static_cast<int>(person.seen.size()) - 1 - SEES_FRAMES_LATE;
  const Sight& view = person.seen[late < 0 ? 0 : late];
  const TankSight& me = view.tanks[COLOUR_GREEN];
  const TankSight& other = view.tanks[COLOUR_BLUE];
  const double mx = me.x + 24.0, my = me.y + 24.0;
  const double ox = other.x + 24.0, oy = other.y + 24.0;
  const double heading = angleOfHeading(me.heading);
  const double distance = std::hypot(ox - mx, oy - my);

  if (person.coolDown > 0) --person.coolDown;
  if (person.pauseLeft > 0) {
    --person.pauseLeft;
    return in;
  }
  if (person.unit() < 1.0 / 140.0) {
    person.pauseLeft = person.between(8, 40);
    person.burstLeft = 0;
    return in;
  }
  if (--person.wobbleLeft <= 0) {
    person.wobble = (person.unit() * 2.0 - 1.0) * 0.3;
    person.cruise = 1.5 + person.unit() * 1.8;
    person.wobbleLeft = person.between(30, 90);
  }

  const double toward = wrapAngle(angleToward(ox - mx, oy - my) - heading);
  double turn = wrapAngle(toward + person.wobble);
  // Walls and the bird come first: a person looks where the tank is going.
  const double ahead = 70.0;
  const double aheadX = mx - std::sin(heading) * ahead, aheadY = my - std::cos(heading) * ahead;
  if (aheadX < 40.0 || aheadX > 600.0 || aheadY < 40.0 || aheadY > 440.0) {
    turn = wrapAngle(angleToward(320.0 - mx, 240.0 - my) - heading);
  }
  const double bx = BIRD_X + 16.0 - mx, by = BIRD_Y + 16.0 - my;
  const double alongBird = -(std::sin(heading) * bx + std::cos(heading) * by);
  const double acrossBird = std::fabs(std::cos(heading) * bx - std::sin(heading) * by);
  if (alongBird > 0.0 && alongBird < 110.0 && acrossBird < 45.0) {
    // Steer off to the side the bird is not on.
    const double side = wrapAngle(angleToward(bx, by) - heading);
    turn = side > 0 ? -1.0 : 1.0;
  }
  in.turnLeft = turn > 0.06;
  in.turnRight = turn < -0.06;
  in.accelerate = me.speed < person.cruise;
  in.brake = me.speed > person.cruise + 0.4 || (distance < 90.0 && person.unit() < 0.3);

  const bool birdInLine = birdDistanceFromLine(mx, my, ox, oy) < 40.0 ||
                          birdDistanceFromLine(mx, my, mx - std::sin(heading) * 600.0,
                                               my - std::cos(heading) * 600.0) < 40.0;
  if (person.burstLeft > 0) {
    if (!birdInLine) in.fire = true;
    --person.burstLeft;
    if (person.burstLeft == 0) person.coolDown = person.between(12, 45);
  } else if (person.coolDown == 0 && std::fabs(toward) < 0.12 && distance < 380.0 && !birdInLine) {
    person.burstLeft = person.between(2, 5);
    in.fire = true;
    --person.burstLeft;
  }
  return in;
}

// --- Playing a match in this process and writing it down ---------------------------------------

struct PersonMatch {
  std::string script;   // the replay script of green's keys, frame by frame
  int winner = 0;       // 1 for green, 2 for blue, as the replay tool's records have it; 0 when
                        // the match did not end in time
  std::string message;  // the outcome's message, empty when it did not end
  int frames = 0;       // frames played
};

inline std::string keyWords(const TankInputs& in) {
  std::string words;
  if (in.turnLeft) words += " left";
  if (in.turnRight) words += " right";
  if (in.accelerate) words += " up";
  if (in.brake) words += " down";
  if (in.fire) words += " ctrl";
  return words;
}

// One match of the person (seed) against the computer playing blue at level, stepped in this
// process as the frame driver steps it. At most maxFrames frames.
inline PersonMatch playPerson(uint64_t seed, LevelIndex level, int maxFrames) {
  Person person(seed);
  Computers computers{};
  startComputer(computers, {COLOUR_BLUE, level});
  MatchState state = newMatchState();
  // framesPressed[k]: the keys of frame k + 1; nobody has pressed anything before the first.
  std::vector<TankInputs> framesPressed = {TankInputs{}};
  int framesRun = 0;
  while (!person.ended && framesRun < maxFrames) {
    TickInput input{};
    input.tanks[COLOUR_GREEN] = framesPressed.back();
    computersPlay(computers, state, input);
    const StepResult step = stepMatch(state, input);
    ++framesRun;
    if (step.outcome != OUTCOME_NONE) {
      computersSeeMatchEnd(computers);
      person.ended = true;
      person.outcome = outcomeOf(step.outcome);
      break;
    }
    computersSeeFrame(computers, state);
    person.seen.push_back(seeGame(state));
    framesPressed.push_back(personChooses(person));
  }

  PersonMatch match;
  match.frames = framesRun;
  if (person.ended) {
    match.winner = static_cast<int>(person.outcome.winner) + 1;
    match.message = person.outcome.message;
  }
  // One line for each run of frames with the same keys, up to the last frame played; after the
  // last line the replay tool holds ESC, which ends a match that did not end here either.
  match.script = "# a person-like green, seed " + std::to_string(seed) + "\n";
  for (int k = 0; k < framesRun;) {
    const TankInputs& in = framesPressed[k];
    int same = 1;
    while (k + same < framesRun && keyWords(framesPressed[k + same]) == keyWords(in)) ++same;
    match.script += std::to_string(same * FRAME_MS) + keyWords(in) + "\n";
    k += same;
  }
  // The result screen stays up a moment before ESC ends the run.
  if (person.ended) match.script += "300\n";
  return match;
}

}  // namespace persontest
