// replay on a script of a million lines of one millisecond each, against the same 1000 s of play
// held by one line: what the script's length costs beyond the frames it plays (33,334 of them
// either way). The tool runs as a program of its own, its output thrown away; each run takes a
// few seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_ratios.h"
#include "support/files.h"
#include "support/process.h"

namespace {

constexpr int LINES = 1'000'000;

// The scripts, written once into a folder of the run's own.
struct Scripts {
  testsupport::TempDir folder{"bench-replay"};
  std::string manyLines = folder.file("many.script");
  std::string oneLine = folder.file("one.script");

  Scripts() {
    // Both tanks turn in place, so that the match runs to the end of the script.
    std::ofstream many(manyLines);
    for (int line = 0; line < LINES; ++line) many << (line % 2 == 0 ? "1 left d\n" : "1 right g\n");
    std::ofstream(oneLine) << LINES << " left d\n";
  }
};

const Scripts& scripts() {
  static const Scripts theScripts;
  return theScripts;
}

void runReplay(benchmark::State& state, const std::string& script) {
  for (auto _ : state) {
    testsupport::Process replay =
        testsupport::spawn({OKLOPNIK_REPLAY_PATH, script}, testsupport::Environment{}, false, -1,
                           -1, OKLOPNIK_ASSETS_DIR);
    if (replay.pid <= 0) {
      state.SkipWithError("replay does not start");
      break;
    }
    const auto code = testsupport::waitForExit(replay, std::chrono::minutes(10));
    if (!code || *code != 0) {
      testsupport::stop(replay);
      state.SkipWithError("replay failed");
      break;
    }
  }
}

void BM_ReplayOfManyLines(benchmark::State& state) {
  runReplay(state, scripts().manyLines);
}
void BM_ReplayOfOneLine(benchmark::State& state) {
  runReplay(state, scripts().oneLine);
}

BENCHMARK(BM_ReplayOfManyLines)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReplayOfOneLine)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

const bool registered = benchratio::addRatios({
    {"replay of 10^6 lines of 1 ms / the same 1000 s as one line",
     "BM_ReplayOfManyLines",
     {"BM_ReplayOfOneLine"},
     1.5},
});

}  // namespace

int main(int argc, char** argv) {
  scripts();
  return benchratio::runWithRatios(argc, argv) ? 0 : 1;
}
