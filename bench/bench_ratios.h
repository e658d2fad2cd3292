// The figures every benchmark program here reports: after the usual table, one line per ratio of
// our time over the fastest of its peers, measured in the same run, with the target where there is
// one. Each source file adds its own ratios; its main calls runWithRatios.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

// One line of the ending. Benchmarks are named as they were registered, with their arguments if
// they have any, but without the suffixes benchmark adds for the clock or the repetitions.
struct Ratio {
  std::string label;
  std::string ours;
  std::vector<std::string> peers;  // the line uses the fastest of those that ran
  double target = 0;               // 0: none
};

// Which of a run's two times a program compares: real time counts the page faults and the file
// reads that the loaders' benchmarks are mostly made of.
enum class Clock { real, cpu };

// The ratios of the program, in the order they were added.
inline std::vector<Ratio>& ratios() {
  static std::vector<Ratio> all;
  return all;
}

// Returns true so that a file can add its ratios at namespace scope, as BENCHMARK registers.
inline bool addRatios(std::vector<Ratio> more) {
  for (Ratio& ratio : more) ratios().push_back(std::move(ratio));
  return true;
}

// Keeps for every benchmark its seconds per iteration: the median when repetitions were asked for
// (it may be the only run reported), else its one run. Failed runs are left out.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // In colour on a terminal only, as benchmark's own reporter is by default.
  explicit RatioReporter(Clock clock)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (!median && medians_.count(name) != 0) continue;
      const double time =
          clock_ == Clock::real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      secondsOf_[name] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (median) medians_.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when the benchmark did not run or failed.
  double seconds(const std::string& name) const {
    const auto found = secondsOf_.find(name);
    return found == secondsOf_.end() ? 0 : found->second;
  }

  // Every ratio whose benchmark and at least one of its peers ran; the fastest peer is named where
  // there are several.
  void printRatios(const std::vector<Ratio>& list) const {
    size_t width = 5;
    for (const Ratio& ratio : list) width = std::max(width, ratio.label.size());
    bool headed = false;
    for (const Ratio& ratio : list) {
      const double ours = seconds(ratio.ours);
      const std::string* fastest = nullptr;
      for (const std::string& peer : ratio.peers) {
        const double time = seconds(peer);
        if (time > 0 && (fastest == nullptr || time < seconds(*fastest))) fastest = &peer;
      }
      if (ours <= 0 || fastest == nullptr) continue;
      if (!headed) {
        std::printf("\n%-*s %8s %7s %11s %11s\n", int(width), "ratio", "value", "target", "ours",
                    "peer");
        headed = true;
      }
      const double peer = seconds(*fastest);
      const std::string target = ratio.target > 0 ? fixed(ratio.target, 2) : "";
      std::printf("%-*s %8.3f %7s %11s %11s", int(width), ratio.label.c_str(), ours / peer,
                  target.c_str(), duration(ours).c_str(), duration(peer).c_str());
      if (ratio.peers.size() > 1) std::printf("  %s", fastest->c_str());
      std::printf("\n");
    }
  }

 private:
  static std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }
  // Three figures in the largest unit that keeps one before the point.
  static std::string duration(double seconds) {
    const char* const units[] = {"s", "ms", "us", "ns"};
    int unit = 0;
    while (unit < 3 && seconds < 1) {
      seconds *= 1000;
      ++unit;
    }
    return fixed(seconds, seconds < 10 ? 2 : seconds < 100 ? 1 : 0) + " " + units[unit];
  }

  Clock clock_;
  std::map<std::string, double> secondsOf_;
  std::set<std::string> medians_;
};

// The heap a program's allocations come from. glibc gives every block above its mmap threshold
// (at most 32 MiB) fresh pages from the kernel and returns them when the block is freed, so every
// decode of a large picture pays the page faults of its output, tens of milliseconds for 64 MB, the
// same for ours and its peers, which makes their ratios look closer than they are. A program that
// reuses its heap pays them once; with a warm heap every block comes from memory already touched.
enum class Heaps { fresh, freshAndWarm };

// From here on, blocks of any size come from the main heap and freed memory stays with it; a
// first large block touched and freed puts the pages there. There is no way back for the process.
inline void warmTheHeap() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  constexpr size_t WARM_BYTES = size_t{512} << 20;
  if (void* block = std::malloc(WARM_BYTES)) {
    std::memset(block, 1, WARM_BYTES);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

// Runs the benchmarks the command line selects, then prints the ratios. With Heaps::freshAndWarm
// the whole selection runs twice, on glibc's default heap and then on a warm one, each followed by
// its ratios; --heap=fresh or --heap=warm on the command line runs one of the two. False when the
// command line holds arguments that benchmark does not know.
inline bool runWithRatios(int argc, char** argv, Clock clock = Clock::real,
                          Heaps heaps = Heaps::fresh) {
  bool fresh = true;
  bool warm = heaps == Heaps::freshAndWarm;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--heap=fresh") == 0) {
      fresh = true, warm = false;
    } else if (std::strcmp(argv[i], "--heap=warm") == 0) {
      fresh = false, warm = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = int(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return false;
  const auto runOnce = [&](const char* heading) {
    if (heading != nullptr) std::printf("\n==== %s\n", heading);
    RatioReporter reporter(clock);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (heading != nullptr) std::printf("\n%s:", heading);
    reporter.printRatios(ratios());
    std::fflush(stdout);
  };
  const bool labelled = heaps == Heaps::freshAndWarm;
  if (fresh) runOnce(labelled ? "fresh heap" : nullptr);
  if (warm) {
    warmTheHeap();
    runOnce(labelled ? "warm heap" : nullptr);
  }
  benchmark::Shutdown();
  return true;
}

}  // namespace benchratio
