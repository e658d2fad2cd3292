// The computer's strength, measured with the replay tool: the lines of its table, each a number
// of matches, and what they must show. The tests run each line over a few matches; the strength
// benchmark (bench/bench_opponent.cpp) over 200 and prints the table.
//
//   - hard against the person-like player of person_player.h, one script per seed;
//   - hard against normal and normal against easy, in one run of matches each way round, the
//     dice of each match thrown from its number in the run;
//   - hard against hard, in one run;
//   - each level against a tank that never moves, in one run.
//
// In a run of several matches SPACE is held throughout, so each result screen goes on at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "opponent/levels.h"
#include "opponent/sight.h"
#include "support/files.h"
#include "support/person_player.h"
#include "support/process.h"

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

// Runs replay with the arguments and the script, reading its lines as they come, until `matches`
// results are in, a match stalls, or the run ends.
inline std::vector<MatchRecord> replayMatches(const Paths& paths,
                                              const std::vector<std::string>& arguments,
                                              const std::string& script, int matches) {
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
  int disagreements = 0;  // person's matches whose replay ended otherwise than when they were made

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

}  // namespace strength
