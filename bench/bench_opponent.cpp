// The computer's strength table: every line of tests/support/opponent_strength.h over 200 matches
// (seeds or scripts 1 to 200), measured with the replay tool, with the target each line must reach.
//
//   bench_opponent [--matches N] [--replay PATH] [--assets DIR] [--scripts DIR]
//
// --scripts writes the person-like player's scripts into DIR as person-SEED.script, to be replayed
// by hand with replay --computer blue:hard.
//
// The person-like player's scripts are made in this process, one after the other; the replays
// then run side by side, a few child processes at a time. Like the other benchmarks it reports
// and does not judge: a missed target says MISS on its line, and the tests hold the targets.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics.h"
#include "support/opponent_strength.h"

namespace {

using strength::Tally;

// One line of the table. The target is only the text printed; holds does the judging, so a changed
// limit needs both edited. Labels matter too, because the printing code picks its extra notes by
// looking for words in them.
struct Row {
  std::string label;
  std::string target;
  std::function<Tally()> measure;
  std::function<bool(const Tally&)> holds;
  // Filled by the jobs while runAll runs and read only after it returns.
  Tally tally = {};
};

// With 187 of 200 this gives " 93.5%". An empty count gives 0.0% instead of dividing by zero.
std::string percent(int count, int of) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f%%", of > 0 ? 100.0 * count / of : 0.0);
  return text;
}

// Runs jobs on a few threads at once.
void runAll(std::vector<std::function<void()>>& jobs) {
  // Shared by the workers: each takes the next index in one atomic step, so no job runs twice.
  // With 3 jobs and 2 workers, indexes 0 to 2 are handed out, then 3 and 4 send the workers home.
  std::atomic<size_t> next{0};
  // hardware_concurrency may return 0 when the number is not known, so at least two threads are
  // started.
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t job; (job = next++) < jobs.size();) jobs[job]();
    });
  }
  // Joining here lets the caller keep the jobs and all they refer to in its own locals, and read
  // the results without a lock.
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 200;
  strength::Paths paths{OKLOPNIK_REPLAY_PATH, OKLOPNIK_ASSETS_DIR};
  const char* scriptsDir = nullptr;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, fails the i + 1 test in its branch and ends at the
    // usage message.
    if (std::strcmp(argv[i], "--matches") == 0 && i + 1 < argc) {
      matches = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
      paths.replay = argv[++i];
    } else if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc) {
      paths.assets = argv[++i];
    } else if (std::strcmp(argv[i], "--scripts") == 0 && i + 1 < argc) {
      scriptsDir = argv[++i];
    } else if (std::strncmp(argv[i], "--benchmark", 11) != 0) {
      // scripts/bench hands every benchmark its Google Benchmark flags; those mean nothing here.
      std::fprintf(stderr,
                   "usage: bench_opponent [--matches N] [--replay PATH] [--assets DIR] "
                   "[--scripts DIR]\n");
      return 2;
    }
  }
  // atoi gives 0 for text that is no number, so that ends here too.
  if (matches < 1) return 2;

  using namespace strength;
  // Makes the check for a row. The share is captured by value because the returned lambda outlives
  // this call. A single unfinished match fails the row, however many were won.
  const auto winsAtLeast = [](double share) {
    return [share](const Tally& t) { return t.unfinished == 0 && t.share(t.wins) >= share; };
  };
  std::vector<Row> rows;
  // This row must stay first and has no measure: its tally is added up match by match through
  // rows[0] in the jobs below.
  rows.push_back(
      {"hard (blue) vs person-like player", ">= 90% won", nullptr, winsAtLeast(HARD_OVER_PERSON)});
  // Each pairing is measured with the stronger level on either side, so an advantage that comes
  // from the colour shows as a difference between two rows.
  for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
    const std::string as = std::string(" (") + colourName(colour) + ")";
    // The colour and the number of matches are captured by value, as the loop variable is gone
    // when the job runs. The paths may be a reference, since they live in main until the jobs are
    // done.
    rows.push_back({"hard" + as + " vs normal", ">= 70% won",
                    [&paths, colour, matches] {
                      return versus(paths, LEVEL_HARD, colour, LEVEL_NORMAL, matches,
                                    QUICK_ENOUGH_FRAMES);
                    },
                    winsAtLeast(STRONGER_OVER_WEAKER)});
    rows.push_back({"normal" + as + " vs easy", ">= 70% won",
                    [&paths, colour, matches] {
                      return versus(paths, LEVEL_NORMAL, colour, LEVEL_EASY, matches,
                                    QUICK_ENOUGH_FRAMES);
                    },
                    winsAtLeast(STRONGER_OVER_WEAKER)});
  }
  // Who wins does not count here, only how many matches end in time. The label is compared whole
  // when the extra line is printed.
  rows.push_back({"hard vs hard", ">= 95% end within 6000 frames",
                  [&paths, matches] {
                    return versus(paths, LEVEL_HARD, COLOUR_GREEN, LEVEL_HARD, matches,
                                  QUICK_ENOUGH_FRAMES);
                  },
                  [](const Tally& t) { return t.share(t.endedWithin) >= QUICK_ENOUGH_SHARE; }});
  for (const LevelIndex level : {LEVEL_EASY, LEVEL_NORMAL, LEVEL_HARD}) {
    for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
      // No share here: with 200 matches, one that is lost or ends too late already makes the row a
      // MISS.
      rows.push_back(
          {std::string(LEVELS[level].name) + " (" + colourName(colour) +
               ") vs a tank that never moves",
           "all won within 20 s",
           [&paths, level, colour, matches] {
             return againstStillTank(paths, level, colour, matches);
           },
           [](const Tally& t) { return t.endedWithin == t.matches && t.wins == t.matches; }});
    }
  }

  for (const LevelIndex level : {LEVEL_EASY, LEVEL_NORMAL, LEVEL_HARD}) {
    for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
      rows.push_back({std::string(LEVELS[level].name) + " (" + colourName(colour) +
                          ") vs the keys that won a match",
                      "<= 20% lost",
                      [&paths, level, colour, matches] {
                        return againstWinningSequence(paths, level, colour, matches);
                      },
                      [](const Tally& t) {
                        // Zero means that no match was found whose keys could be replayed. The row
                        // then holds, and a note under it says why it is empty.
                        return t.recordedMatch == 0 ||
                               (t.unfinished == 0 && t.share(t.losses) <= MOST_SEQUENCE_WINS);
                      }});
    }
  }
  for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
    for (const int late : {QUICK_AS_HARD, QUICK_AS_PERSON}) {
      const double share = late == QUICK_AS_HARD ? HARD_OVER_QUICK : HARD_OVER_PERSON_QUICK;
      rows.push_back({"hard (" + std::string(colourName(colour)) + ") vs quick player, " +
                          std::to_string(late) + " frames late",
                      late == QUICK_AS_HARD ? ">= 50% won" : ">= 90% won",
                      [&paths, colour, late, matches] {
                        return againstQuickPlayer(paths, colour, late, false, matches);
                      },
                      winsAtLeast(share)});
    }
  }
  // The quick player leading its shots, as the keys are recorded from: no target, for the record.
  for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
    rows.push_back({"hard (" + std::string(colourName(colour)) + ") vs strong player, 2 late",
                    "(none)",
                    [&paths, colour, matches] {
                      return againstQuickPlayer(paths, colour, QUICK_AS_HARD, true, matches);
                    },
                    [](const Tally&) { return true; }});
  }
  for (const TankColour colour : {COLOUR_GREEN, COLOUR_BLUE}) {
    // Only circling counts against the computer, not every quiet spell. Of 200 matches at 99%, 198
    // must be free of it, so two may circle and a third is a miss.
    rows.push_back({"hard (" + std::string(colourName(colour)) + ") vs chaser round the bird",
                    ">= 99% fire or leave in 10 s",
                    [&paths, colour, matches] { return againstChaser(paths, colour, matches); },
                    [](const Tally& t) {
                      return t.unfinished == 0 &&
                             t.matches - t.circling >= FIRES_OR_LEAVES_SHARE * t.matches;
                    }});
  }

  // The person's scripts first, in this process; then every replay side by side.
  std::fprintf(stderr, "making %d person-like scripts...\n", matches);
  openScreen(640, 480, 32, 1, 1, 0);
  const std::vector<persontest::PersonMatch> made = personMatches(matches, LEVEL_HARD);
  // Without --scripts the condition is false at once and nothing is written. The files count from
  // 1, so made[0] becomes person-1.script.
  for (size_t k = 0; scriptsDir != nullptr && k < made.size(); ++k) {
    const std::string path =
        std::string(scriptsDir) + "/person-" + std::to_string(k + 1) + ".script";
    testsupport::writeFile(path, testsupport::Bytes(made[k].script.begin(), made[k].script.end()));
  }
  std::mutex personMutex;
  std::vector<std::function<void()>> jobs;
  for (const persontest::PersonMatch& match : made) {
    // Each job keeps its own copy of the match; the rest is reached by reference and outlives
    // runAll.
    jobs.push_back([&, match] {
      Tally one;
      countPersonMatch(one, paths, match, LEVEL_HARD);
      // The replay above runs without the lock, so matches still go side by side; only the adding
      // up waits its turn.
      std::lock_guard hold(personMutex);
      Tally& all = rows[0].tally;
      all.matches += one.matches;
      all.wins += one.wins;
      all.losses += one.losses;
      all.unfinished += one.unfinished;
      all.birdLosses += one.birdLosses;
      all.computerMatches += one.computerMatches;
      all.endedWithin += one.endedWithin;
      all.longest = std::max(all.longest, one.longest);
      all.disagreements += one.disagreements;
      // Every length is kept, as a median over all matches cannot be had from the medians of
      // parts.
      all.lengths.insert(all.lengths.end(), one.lengths.begin(), one.lengths.end());
    });
  }
  // Starts at 1 because row 0 has no measure to call. Each job writes to a row of its own and rows
  // no longer grows, so no lock is needed.
  for (size_t r = 1; r < rows.size(); ++r) {
    jobs.push_back([&rows, r] { rows[r].tally = rows[r].measure(); });
  }
  // Progress goes to stderr, which leaves only the table on stdout.
  std::fprintf(stderr, "replaying...\n");
  runAll(jobs);

  std::printf("| %-44s | %7s | %7s | %7s | %10s | %11s | %7s | %7s | %-30s |\n", "line", "matches",
              "won", "lost", "unfinished", "bird losses", "median", "longest", "target");
  // Each run of dashes is its column's width plus the two spaces around it, 44 + 2 = 46 for the
  // first.
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(),
              std::string(9, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str(),
              std::string(12, '-').c_str(), std::string(13, '-').c_str(),
              std::string(9, '-').c_str(), std::string(9, '-').c_str(),
              std::string(32, '-').c_str());
  // Summed over all rows, since the limit on losses through the bird is for the computer's matches
  // together.
  int birdLosses = 0, computerMatches = 0;
  for (const Row& row : rows) {
    const Tally& t = row.tally;
    const bool holds = row.holds(t);
    birdLosses += t.birdLosses;
    computerMatches += t.computerMatches;
    std::printf("| %-44s | %7d | %7s | %7s | %10d | %11d | %7d | %7d | %-24s %5s |\n",
                row.label.c_str(), t.matches, percent(t.wins, t.matches).c_str(),
                percent(t.losses, t.matches).c_str(), t.unfinished, t.birdLosses, t.median(),
                t.longest, row.target.c_str(), holds ? "ok" : "MISS");
    if (t.disagreements > 0) {
      std::printf("  %d of its replays did not end as the match they were made from\n",
                  t.disagreements);
    }
    if (t.recordedMatch > 0) {
      std::printf("  the keys are the strong player's in match %ld, which it won\n",
                  t.recordedMatch);
    } else if (row.label.find("keys that won") != std::string::npos) {
      std::printf("  the strong player won none of %d matches: no keys to replay\n",
                  SEQUENCE_TRIES);
    }
    if (row.label.find("chaser") != std::string::npos) {
      std::printf(
          "  %d with 10 s without a shot, %d of them circling the bird; longest %d frames; the "
          "chaser gave up %d after 100 s\n",
          t.quiet, t.circling, t.longestQuiet, t.gaveUp);
    }
    if (row.label == "hard vs hard") {
      std::printf("  %s of them ended within 6000 frames\n",
                  percent(t.endedWithin, t.matches).c_str());
    }
  }
  // Without the first test, no matches at all would pass as 0 <= 0. At 2%, 1000 matches allow 20
  // such losses.
  const bool birdsHold = computerMatches > 0 && birdLosses <= MOST_BIRD_LOSSES * computerMatches;
  std::printf(
      "The computer lost through the bird in %d of its %d matches (%s; target <= 2%%: %s)\n",
      birdLosses, computerMatches, percent(birdLosses, computerMatches).c_str(),
      birdsHold ? "ok" : "MISS");
  std::printf("Medians and longest in frames of 30 ms.\n");
  return 0;
}
