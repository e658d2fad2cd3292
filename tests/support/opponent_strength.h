// The computer's strength, measured with the replay tool: the lines of its table, each a number
// of matches, and what they must show. The tests run each line over a few matches; the strength
// benchmark (bench/bench_opponent.cpp) over 200 and prints the table.
//
//   - hard against the person-like player of person_player.h, one script per seed;
//   - hard against normal and normal against easy, in one run of matches each way round, the
//     dice of each match thrown from its number in the run;
//   - hard against hard, in one run;
//   - each level against a tank that never moves, in one run;
//   - the scripted players of scripted_players.h, each a run played here and then replayed: each
//     level against the keys the strong player pressed in a match it won, hard against the quick
//     player (and, with no target, against the strong player itself), and hard against the
//     chaser, watched for stretches in which it goes round the bird without firing.
//
// In a run of several matches SPACE is held throughout, so each result screen goes on at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "opponent/levels.h"
#include "opponent/sight.h"
#include "support/files.h"
#include "support/person_player.h"
#include "support/process.h"
#include "support/scripted_players.h"

namespace strength {

using namespace std::chrono_literals;

constexpr int FRAME_MS = 30;
// A match in a run that lasts this long stops the run: the matches after it are left unplayed.
constexpr int STALLED_FRAMES = 20000;
// The person's matches are cut off here.
constexpr int PERSON_FRAMES = 12000;
// The targets.
constexpr double HARD_OVER_PERSON = 0.90;
constexpr double STRONGER_OVER_WEAKER = 0.70;
constexpr double MOST_BIRD_LOSSES = 0.02;
constexpr int QUICK_ENOUGH_FRAMES = 6000;  // about three minutes
constexpr double QUICK_ENOUGH_SHARE = 0.95;
constexpr int STILL_TANK_FRAMES = 20000 / FRAME_MS;  // 20 s of game time
constexpr double MOST_SEQUENCE_WINS = 0.20;
constexpr double HARD_OVER_QUICK = 0.50;         // the quick player as quick as hard
constexpr double HARD_OVER_PERSON_QUICK = 0.90;  // the quick player as quick as a person
constexpr int QUICK_AS_HARD = 2;
constexpr int QUICK_AS_PERSON = persontest::SEES_FRAMES_LATE;
constexpr int QUIET_FRAMES = 10000 / FRAME_MS;  // a stretch of 10 s
constexpr double FIRES_OR_LEAVES_SHARE = 0.99;
// The chaser gives a match up after 100 s: long enough to show any stretch of 10 s.
constexpr int CHASER_GIVES_UP = 100000 / FRAME_MS;
// The strong player plays up to this many matches for one it wins.
constexpr int SEQUENCE_TRIES = 200;

// One match as replay reported it: its winner (0 when it did not end) and its message, and the
// frames it took.
struct MatchRecord {
  int winner = 0;
  std::string message;
  int frames = 0;
};

struct Paths {
  std::string replay;  // the replay tool
  std::string assets;  // its working directory
};

inline std::string computerArgument(TankColour colour, LevelIndex level) {
  return std::string(colourName(colour)) + ":" + LEVELS[level].name;
}

// The number after "key": in a JSON line, or -1.
inline long numberAfter(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + std::strlen(key), nullptr, 10);
}

// Each line of a run's frames and results, for a line that watches more than the results.
using LineWatch = std::function<void(const std::string& line)>;

// Runs replay with the arguments and the script, reading its lines as they come, until `matches`
// results are in, a match stalls, or the run ends.
inline std::vector<MatchRecord> replayMatches(const Paths& paths,
                                              const std::vector<std::string>& arguments,
                                              const std::string& script, int matches,
                                              const LineWatch& watch = nullptr) {
  testsupport::TempDir folder("strength");
  const std::string scriptPath = folder.file("run.script");
  testsupport::writeFile(scriptPath, testsupport::Bytes(script.begin(), script.end()));
  std::vector<std::string> command = {paths.replay};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(scriptPath);
  testsupport::Process process = testsupport::spawn(command, {}, true, -1, -1, paths.assets);
  std::vector<MatchRecord> records;
  long lastEnd = 0;
  bool over = false;
  size_t read = 0;
  while (!over && static_cast<int>(records.size()) < matches) {
    if (process.out < 0) break;
    testsupport::readOutput(process, 1000ms);
    size_t newline;
    while ((newline = process.outText.find('\n', read)) != std::string::npos) {
      const std::string line = process.outText.substr(read, newline - read);
      read = newline + 1;
      if (watch) watch(line);
      if (line.rfind("{\"result\":", 0) == 0) {
        MatchRecord record;
        const size_t from = std::strlen("{\"result\":\"");
        record.message = line.substr(from, line.find('"', from) - from);
        record.winner = static_cast<int>(numberAfter(line, "\"winner\":"));
        const long frame = numberAfter(line, "\"frame\":");
        record.frames = static_cast<int>(frame - lastEnd);
        lastEnd = frame;
        records.push_back(record);
        if (static_cast<int>(records.size()) == matches) break;
      } else if (line.rfind("{\"frame\":", 0) == 0) {
        const long frame = numberAfter(line, "{\"frame\":");
        if (frame - lastEnd > STALLED_FRAMES) {
          records.push_back({0, "", static_cast<int>(frame - lastEnd)});
          over = true;
          break;
        }
      } else if (line.rfind("{\"exit\":", 0) == 0) {
        over = true;
        break;
      }
    }
    // What is read is no longer needed: a long run writes a line for every frame.
    process.outText.erase(0, read);
    read = 0;
  }
  testsupport::stop(process);
  testsupport::waitForExit(process, 10s);
  return records;
}

// A script that holds SPACE for long enough for every match of a run.
inline std::string runOfMatches(int matches) {
  return "# SPACE held: every result screen goes on at once\n" +
         std::to_string(static_cast<long long>(matches) * STALLED_FRAMES * FRAME_MS) + " space\n";
}

// What one line of the table counts, for the computer it is about (`colour`).
struct Tally {
  int matches = 0;
  int wins = 0;
  int losses = 0;
  int unfinished = 0;
  int birdLosses = 0;       // of the computers of the line, any colour
  int computerMatches = 0;  // matches times the computers in them
  int longest = 0;
  int endedWithin = 0;  // of the finished, those within the line's frame limit
  std::vector<int> lengths;
  int disagreements = 0;  // matches made here whose replay ended otherwise than when they were made
  int circling = 0;  // matches with a stretch of 10 s in which it circled the bird, never firing
  int quiet = 0;     // matches with a stretch of 10 s in which it never fired
  int longestQuiet = 0;    // frames
  long recordedMatch = 0;  // the match whose winning keys were replayed; 0 when none was won
  int gaveUp = 0;          // matches that a scripted player ended on the bird, as too long

  double share(int count) const { return matches > 0 ? static_cast<double>(count) / matches : 0; }
  int median() const {
    if (lengths.empty()) return 0;
    std::vector<int> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

inline bool lostThroughBird(const MatchRecord& record, TankColour colour) {
  const Outcome& shot = colour == COLOUR_GREEN ? GREEN_SHOT_BIRD : BLUE_SHOT_BIRD;
  const Outcome& over = colour == COLOUR_GREEN ? GREEN_OVER_BIRD : BLUE_OVER_BIRD;
  return record.message == shot.message || record.message == over.message;
}

// The winner's number in the replay tool's records: 1 for green, 2 for blue.
inline int winnerOf(TankColour colour) {
  return static_cast<int>(colour) + 1;
}

// Counts records for the computer playing `colour`; `computers` names every colour a computer
// played, whose bird losses count; `limit` is the frames a finished match should end within.
inline void count(Tally& tally, const std::vector<MatchRecord>& records, TankColour colour,
                  std::vector<TankColour> computers, int limit) {
  for (const MatchRecord& record : records) {
    ++tally.matches;
    tally.longest = std::max(tally.longest, record.frames);
    if (record.winner == 0) {
      ++tally.unfinished;
      continue;
    }
    tally.lengths.push_back(record.frames);
    if (record.frames <= limit) ++tally.endedWithin;
    if (record.winner == winnerOf(colour)) {
      ++tally.wins;
    } else {
      ++tally.losses;
    }
    for (TankColour computer : computers) {
      ++tally.computerMatches;
      if (lostThroughBird(record, computer)) ++tally.birdLosses;
    }
  }
}

// --- The lines --------------------------------------------------------------------------------

// hard (blue) against the person-like green of seeds 1 to matches. The scripts are made in this
// process, one after the other; replaying them may run beside other work.
inline std::vector<persontest::PersonMatch> personMatches(int matches, LevelIndex level) {
  std::vector<persontest::PersonMatch> made;
  for (int seed = 1; seed <= matches; ++seed) {
    made.push_back(persontest::playPerson(static_cast<uint64_t>(seed), level, PERSON_FRAMES));
  }
  return made;
}

inline void countPersonMatch(Tally& tally, const Paths& paths, const persontest::PersonMatch& made,
                             LevelIndex level) {
  std::vector<MatchRecord> records =
      replayMatches(paths, {"--computer", computerArgument(COLOUR_BLUE, level)}, made.script, 1);
  if (records.empty()) records.push_back({0, "", made.frames});
  // The replay plays the match that was made, or the measurement measures nothing.
  if (records[0].winner != made.winner || (made.winner != 0 && records[0].frames != made.frames)) {
    ++tally.disagreements;
  }
  count(tally, records, COLOUR_BLUE, {COLOUR_BLUE}, QUICK_ENOUGH_FRAMES);
}

// Two computers, `level` playing `colour` against `rival` playing the other colour, counted for
// the first.
inline Tally versus(const Paths& paths, LevelIndex level, TankColour colour, LevelIndex rival,
                    int matches, int limit) {
  Tally tally;
  count(tally,
        replayMatches(paths,
                      {"--computer", computerArgument(colour, level), "--computer",
                       computerArgument(otherColour(colour), rival)},
                      runOfMatches(matches), matches),
        colour, {COLOUR_GREEN, COLOUR_BLUE}, limit);
  return tally;
}

// The computer at level as `colour` against a tank that never moves.
inline Tally againstStillTank(const Paths& paths, LevelIndex level, TankColour colour,
                              int matches) {
  Tally tally;
  count(tally,
        replayMatches(paths, {"--computer", computerArgument(colour, level)}, runOfMatches(matches),
                      matches),
        colour, {colour}, STILL_TANK_FRAMES);
  return tally;
}

// --- The scripted players' lines ----------------------------------------------------------------

// A run of matches played here by a scripted player, as the other colour than the computer's,
// against the computer at level; then replayed, and counted for the computer.
template <class Player>
Tally scriptedRun(const Paths& paths, Player& player, TankColour computer, LevelIndex level,
                  int matches, const std::string& title, const LineWatch& watch = nullptr,
                  int giveUpAt = STALLED_FRAMES) {
  const TankColour colour = otherColour(computer);
  const std::vector<scripted::PlayedMatch> made =
      scripted::playRun(player, colour, level, matches, giveUpAt);
  const std::vector<MatchRecord> records =
      replayMatches(paths, {"--computer", computerArgument(computer, level)},
                    scripted::runScript(made, colour, title), matches, watch);
  Tally tally;
  for (size_t m = 0; m < made.size(); ++m) {
    // A match that did not end here ends the script, and the replay too.
    const bool agrees = made[m].winner == 0
                            ? records.size() <= m
                            : m < records.size() && records[m].winner == made[m].winner &&
                                  records[m].frames == made[m].frames;
    if (!agrees) ++tally.disagreements;
    if (made[m].gaveUp) ++tally.gaveUp;
  }
  count(tally, records, computer, {computer}, QUICK_ENOUGH_FRAMES);
  // The matches after one that did not end were never played.
  const int missing = matches - static_cast<int>(records.size());
  tally.matches += missing;
  tally.unfinished += missing;
  return tally;
}

// The computer at level as `computer` against the keys that the strong player, as quick as hard,
// pressed in the first match of its run that it won, pressed again from the start of each of
// matches 1 to `matches`. When it won none of SEQUENCE_TRIES, there is nothing to replay.
inline Tally againstWinningSequence(const Paths& paths, LevelIndex level, TankColour computer,
                                    int matches) {
  const TankColour colour = otherColour(computer);
  scripted::QuickPlayer strong{colour, QUICK_AS_HARD, true};
  for (long match = 1; match <= SEQUENCE_TRIES; ++match) {
    scripted::PlayedMatch played =
        scripted::playMatch(strong, colour, level, match, STALLED_FRAMES);
    if (played.winner != winnerOf(colour)) continue;
    scripted::SequencePlayer replayed{std::move(played.pressed)};
    Tally tally = scriptedRun(paths, replayed, computer, level, matches,
                              "the keys that won match " + std::to_string(match));
    tally.recordedMatch = match;
    return tally;
  }
  return Tally{};
}

// Hard as `computer` against the quick player, `late` frames late, leading its shots or not.
inline Tally againstQuickPlayer(const Paths& paths, TankColour computer, int late, bool leads,
                                int matches) {
  scripted::QuickPlayer quick{otherColour(computer), late, leads};
  return scriptedRun(paths, quick, computer, LEVEL_HARD, matches,
                     std::string(leads ? "the strong player, " : "the quick player, ") +
                         std::to_string(late) + " frames late");
}

// Whether a stretch of frames holds QUIET_FRAMES in a row in which the bearing, turned on
// continuously, went round a whole circle.
inline bool circlesWithin(const std::vector<double>& bearing, size_t from, size_t to) {
  std::deque<size_t> low, high;  // the least and greatest of the window, and the candidates after
  for (size_t t = from; t < to; ++t) {
    while (!low.empty() && bearing[low.back()] >= bearing[t]) low.pop_back();
    low.push_back(t);
    while (!high.empty() && bearing[high.back()] <= bearing[t]) high.pop_back();
    high.push_back(t);
    if (t + 1 < from + QUIET_FRAMES) continue;
    const size_t start = t + 1 - QUIET_FRAMES;
    while (low.front() < start) low.pop_front();
    while (high.front() < start) high.pop_front();
    if (bearing[high.front()] - bearing[low.front()] >= 2.0 * persontest::PI) return true;
  }
  return false;
}

// Watches the replay of a run for the computer's stretches without a shot: its bearing from the
// bird and its shot slots in every frame's line, each match weighed at its result.
struct CirclingWatch {
  TankColour computer;
  Tally* tally;
  std::vector<double> bearing;  // frame by frame of the match under way, turned on continuously
  std::vector<bool> fired;
  bool flying[SHOT_POOL_SIZE] = {};

  void frameLine(const std::string& line) {
    const std::string tankKey = std::string("\"") + colourName(computer) + "\":{\"x\":";
    const std::string shotsKey = std::string("\"") + colourName(computer) + "Shots\":[";
    const size_t tankAt = line.find(tankKey);
    const size_t yAt = line.find("\"y\":", tankAt);
    size_t shotAt = line.find(shotsKey);
    if (tankAt == std::string::npos || yAt == std::string::npos || shotAt == std::string::npos) {
      return;
    }
    const double x = std::strtod(line.c_str() + tankAt + tankKey.size(), nullptr);
    const double y = std::strtod(line.c_str() + yAt + 4, nullptr);
    double angle =
        std::atan2(y + 24.0 - scripted::BIRD_CENTRE_Y, x + 24.0 - scripted::BIRD_CENTRE_X);
    if (!bearing.empty()) angle = bearing.back() + persontest::wrapAngle(angle - bearing.back());
    bearing.push_back(angle);
    // Slots in flight: "[slot,x,y,heading]" one after the other.
    bool now[SHOT_POOL_SIZE] = {};
    for (shotAt += shotsKey.size(); shotAt < line.size() && line[shotAt] == '[';) {
      const long slot = std::strtol(line.c_str() + shotAt + 1, nullptr, 10);
      if (slot >= 0 && slot < SHOT_POOL_SIZE) now[slot] = true;
      shotAt = line.find(']', shotAt) + 1;
      if (shotAt < line.size() && line[shotAt] == ',') ++shotAt;
    }
    bool any = false;
    for (int i = 0; i < SHOT_POOL_SIZE; ++i) {
      any = any || (now[i] && !flying[i]);
      flying[i] = now[i];
    }
    fired.push_back(any);
  }

  void matchOver() {
    bool circled = false, quiet = false;
    for (size_t from = 0; from < fired.size();) {
      size_t to = from;
      while (to < fired.size() && !fired[to]) ++to;
      const size_t length = to - from;
      tally->longestQuiet = std::max(tally->longestQuiet, static_cast<int>(length));
      if (length >= QUIET_FRAMES) {
        quiet = true;
        circled = circled || circlesWithin(bearing, from, to);
      }
      from = to + 1;
    }
    tally->quiet += quiet;
    tally->circling += circled;
    bearing.clear();
    fired.clear();
    for (bool& slot : flying) slot = false;
  }

  void operator()(const std::string& line) {
    if (line.rfind("{\"frame\":", 0) == 0) frameLine(line);
    // A match that the run's end cut short is weighed as far as it went.
    if (line.rfind("{\"result\":", 0) == 0 ||
        (line.rfind("{\"exit\":", 0) == 0 && !fired.empty())) {
      matchOver();
    }
  }
};

// Hard as `computer` against the chaser, as quick as it is, watched for stretches without a shot.
inline Tally againstChaser(const Paths& paths, TankColour computer, int matches) {
  scripted::Chaser chaser{otherColour(computer), QUICK_AS_HARD, 1};
  Tally watched;
  CirclingWatch watch{computer, &watched, {}, {}};
  Tally tally = scriptedRun(
      paths, chaser, computer, LEVEL_HARD, matches, "the chaser",
      [&watch](const std::string& line) { watch(line); }, CHASER_GIVES_UP);
  tally.circling = watched.circling;
  tally.quiet = watched.quiet;
  tally.longestQuiet = watched.longestQuiet;
  return tally;
}

}  // namespace strength
