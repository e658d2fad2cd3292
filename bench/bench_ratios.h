// Prints, after the runs, each benchmark's time over the fastest of its peers, with the target.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

struct Ratio {
  std::string label;
  std::string ours;
  std::vector<std::string> peers;
  double target;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      timeOf_[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-75s %7s %7s\n", "ratio", "value", "target");
    for (const Ratio& ratio : ratios_) {
      const double ours = find(ratio.ours);
      double fastest = 0;
      for (const std::string& peer : ratio.peers) {
        const double time = find(peer);
        if (time > 0 && (fastest == 0 || time < fastest)) fastest = time;
      }
      if (ours <= 0 || fastest <= 0) continue;
      std::printf("%-75s %7.2f %7.2f\n", ratio.label.c_str(), ours / fastest, ratio.target);
    }
  }

 private:
  // A name as registered, or with the suffix benchmark adds for a real-time measurement.
  double find(const std::string& name) const {
    for (const std::string& candidate : {name, name + "/real_time"}) {
      const auto found = timeOf_.find(candidate);
      if (found != timeOf_.end()) return found->second;
    }
    return 0;
  }

  std::vector<Ratio> ratios_;
  std::map<std::string, double> timeOf_;
};

}  // namespace benchratio
