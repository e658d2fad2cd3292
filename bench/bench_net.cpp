// Network play as the players feel it and as the network carries it: two headless games on the
// real clock, one host and one that joins through a UDP relay on 127.0.0.1 that delays each way by
// half a round trip and may lose datagrams. For each round trip: the input delay in force, what it
// adds to the time from a key to its own tank's frame beside local play (the own-input delay), the
// ticks stepped again a second to correct the guesses of the other's keys and the longest such
// correction, the CPU of each game over a game played alone in the same run, the bytes each way,
// and the frames that had to wait for the other machine. Then the same under loss for each way
// ENet may carry the tick packets, which is how their delivery was chosen.
//
//   bench_net --peer NET_PEER --assets DIR [--ticks N] [--only RTT:LOSS:DELIVERY]
//
// Not a Google Benchmark: it times whole processes. The peers' own figures come from their
// --stats line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/udp_relay.h"

namespace {

using namespace std::chrono_literals;

// A datagram on the wire carries an IPv4 and a UDP header besides what the relay counts.
constexpr double IP_UDP_HEADER_BYTES = 28.0;
// Over this the benchmark reports a miss, as the targets of network play set them.
constexpr double CPU_TARGET_POINTS = 1.0;
constexpr double BYTES_TARGET_PER_SECOND = 4096.0;
constexpr double LATE_TARGET_PER_MINUTE = 5.0;         // without loss
constexpr double LATE_TARGET_PER_MINUTE_LOSSY = 30.0;  // at 10% loss

struct Options {
  std::string peer;
  std::string assets;
  long ticks = 600;
  // One run alone, "RTT:LOSS:DELIVERY", for looking at it closely.
  std::string only;
};

struct Stats {
  bool ok = false;
  double delay = 0, late = 0, waitedMs = 0, inputDelayMs = 0, cpuMs = 0, wallMs = 0;
  double restepped = 0, longestCorrection = 0;
};

double field(const std::string& line, const char* name) {
  const std::string key = std::string("\"") + name + "\":";
  const size_t at = line.find(key);
  return at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + key.size(), nullptr);
}

Stats statsOf(const testsupport::Process& process) {
  Stats stats;
  const size_t at = process.outText.rfind("{\"exit\":");
  if (at == std::string::npos) return stats;
  const std::string line = process.outText.substr(at);
  stats.ok = field(line, "exit") == 0.0;
  stats.delay = field(line, "delay");
  stats.late = field(line, "late");
  stats.waitedMs = field(line, "waitedMs");
  stats.inputDelayMs = field(line, "inputDelayMs");
  stats.cpuMs = field(line, "cpuMs");
  stats.wallMs = field(line, "wallMs");
  stats.restepped = field(line, "restepped");
  stats.longestCorrection = field(line, "longestCorrection");
  return stats;
}

testsupport::Process startPeer(const Options& options, std::vector<std::string> args) {
  std::vector<std::string> command = {
      "sh",           "-c",       "cd \"$0\" && shift && exec \"$@\"",
      options.assets, "--",       options.peer,
      "--real-clock", "--wander", "--stats"};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::spawn(command, {});
}

bool waitForLine(testsupport::Process& process, const std::regex& pattern, std::string& found) {
  const auto end = testsupport::Clock::now() + 10s;
  std::smatch match;
  while (testsupport::Clock::now() < end) {
    if (std::regex_search(process.errText, match, pattern)) {
      found = match[1].str();
      return true;
    }
    testsupport::readOutput(process, 20ms);
  }
  return false;
}

struct Run {
  double roundTripMs;
  double loss;
  const char* delivery;
  Stats host, join;
  testsupport::RelayCounts counts;
};

bool play(const Options& options, Run& run) {
  testsupport::Process host = startPeer(options, {"--host", "0", "--delivery", run.delivery});
  std::string port;
  if (!waitForLine(host, std::regex("on port ([0-9]+)"), port)) {
    testsupport::stop(host);
    return false;
  }
  testsupport::UdpRelay relay;
  testsupport::RelayFaults faults;
  faults.delayMs = run.roundTripMs / 2;
  faults.dropChance = run.loss;
  faults.seed = 7;
  if (!relay.start(static_cast<uint16_t>(std::stoi(port)), faults)) return false;
  testsupport::Process join =
      startPeer(options, {"--join", "127.0.0.1:" + std::to_string(relay.port()), "--delivery",
                          run.delivery, "--ticks", std::to_string(options.ticks)});
  const auto limit = std::chrono::milliseconds(options.ticks * 30 * 3 + 20000);
  const auto end = testsupport::Clock::now() + limit;
  while (testsupport::Clock::now() < end && !(host.exitCode && join.exitCode)) {
    for (testsupport::Process* process : {&host, &join}) {
      if (!process->exitCode) testsupport::waitForExit(*process, 20ms);
    }
  }
  relay.stop();
  run.counts = relay.counts();
  testsupport::stop(host);
  testsupport::stop(join);
  run.host = statsOf(host);
  run.join = statsOf(join);
  return run.host.ok && run.join.ok;
}

double cpuPoints(const Stats& stats, const Stats& alone) {
  // CPU as a share of one core over each one's own wall time, in points.
  const double ours = 100.0 * stats.cpuMs / stats.wallMs;
  const double theirs = 100.0 * alone.cpuMs / alone.wallMs;
  return ours - theirs;
}

double perMinute(double count, const Stats& stats) {
  return count * 60000.0 / stats.wallMs;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--peer" && i + 1 < argc) {
      options.peer = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--assets" && i + 1 < argc) {
      options.assets = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--ticks" && i + 1 < argc) {
      options.ticks = std::atol(argv[++i]);
    } else if (arg == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (arg.rfind("--benchmark", 0) == 0) {
      // scripts/bench hands every benchmark the same arguments.
    } else {
      std::fprintf(
          stderr,
          "usage: bench_net --peer NET_PEER --assets DIR [--ticks N] [--only RTT:LOSS:DELIVERY]\n");
      return 2;
    }
  }
  if (options.peer.empty() || options.assets.empty() || options.ticks < 100) {
    std::fprintf(
        stderr,
        "usage: bench_net --peer NET_PEER --assets DIR [--ticks N] [--only RTT:LOSS:DELIVERY]\n");
    return 2;
  }

  // The same game played alone, on the same clock, with the same keys.
  testsupport::Process aloneProcess =
      startPeer(options, {"--alone", "--ticks", std::to_string(options.ticks)});
  testsupport::waitForExit(aloneProcess, std::chrono::milliseconds(options.ticks * 90 + 20000));
  const Stats alone = statsOf(aloneProcess);
  if (!alone.ok) {
    std::fprintf(stderr, "bench_net: the game alone did not run\n");
    return 1;
  }
  std::printf("%ld ticks a game; alone the game takes %.2f%% of one core\n\n", options.ticks,
              100.0 * alone.cpuMs / alone.wallMs);
  std::printf("%-6s %-5s %-11s %2s %9s %10s %8s %13s %13s %17s %17s %8s %10s\n", "rtt ms", "loss",
              "delivery", "D", "added ms", "again/s", "longest", "cpu host pts", "cpu join pts",
              "to host B/s", "to join B/s", "late/min", "waited/min");

  std::vector<Run> runs;
  for (const double rtt : {0.0, 60.0, 150.0, 250.0}) {
    for (const double loss : {0.0, 0.10}) runs.push_back({rtt, loss, "unsequenced", {}, {}, {}});
  }
  for (const char* delivery : {"sequenced", "reliable"}) {
    runs.push_back({60.0, 0.10, delivery, {}, {}, {}});
  }
  if (!options.only.empty()) {
    static std::string delivery;
    Run one{std::atof(options.only.c_str()), 0.0, "unsequenced", {}, {}, {}};
    const size_t first = options.only.find(':');
    const size_t second = options.only.find(':', first + 1);
    if (first != std::string::npos) one.loss = std::atof(options.only.c_str() + first + 1);
    if (second != std::string::npos) {
      delivery = options.only.substr(second + 1);
      one.delivery = delivery.c_str();
    }
    runs = {one};
  }
  bool allOk = true;
  double worstCpu = 0, worstBytes = 0, worstAdded = 0, worstLate = 0, worstLossyLate = 0;
  for (Run& run : runs) {
    if (!play(options, run)) {
      std::printf("%-6.0f %-5.0f%% %-11s: the games did not play to the end\n", run.roundTripMs,
                  run.loss * 100, run.delivery);
      allOk = false;
      continue;
    }
    const double seconds = run.join.wallMs / 1000.0;
    const double toHost = run.counts.toTargetBytes / seconds;
    const double toJoin = run.counts.fromTargetBytes / seconds;
    const double toHostWire = toHost + IP_UDP_HEADER_BYTES * run.counts.toTargetDatagrams / seconds;
    const double toJoinWire =
        toJoin + IP_UDP_HEADER_BYTES * run.counts.fromTargetDatagrams / seconds;
    const double cpuHost = cpuPoints(run.host, alone);
    const double cpuJoin = cpuPoints(run.join, alone);
    const double late =
        std::max(perMinute(run.host.late, run.host), perMinute(run.join.late, run.join));
    const double waited =
        std::max(perMinute(run.host.waitedMs, run.host), perMinute(run.join.waitedMs, run.join));
    const double added = (run.host.inputDelayMs + run.join.inputDelayMs) / 2;
    const double again = std::max(run.host.restepped, run.join.restepped) / seconds;
    const double longest = std::max(run.host.longestCorrection, run.join.longestCorrection);
    std::printf(
        "%-6.0f %-4.0f%% %-11s %2.0f %9.1f %10.1f %8.0f %13.2f %13.2f %8.0f (%6.0f) %8.0f (%6.0f) "
        "%8.1f %7.0f ms\n",
        run.roundTripMs, run.loss * 100, run.delivery, run.join.delay, added, again, longest,
        cpuHost, cpuJoin, toHost, toHostWire, toJoin, toJoinWire, late, waited);
    // The targets hold for the delivery the game uses; the others are there to compare.
    if (std::strcmp(run.delivery, "unsequenced") == 0) {
      worstCpu = std::max({worstCpu, cpuHost, cpuJoin});
      worstBytes = std::max({worstBytes, toHostWire, toJoinWire});
      worstAdded = std::max(worstAdded, added);
      (run.loss > 0 ? worstLossyLate : worstLate) =
          std::max(run.loss > 0 ? worstLossyLate : worstLate, late);
    }
  }
  std::printf("\n(bytes: ENet's datagrams, and in brackets with their IP and UDP headers)\n");
  std::printf("the game's own delivery (unsequenced):\n");
  std::printf("cpu over local play, worst: %+.2f points of one core (target <= %.0f)%s\n", worstCpu,
              CPU_TARGET_POINTS, worstCpu <= CPU_TARGET_POINTS ? "" : "  MISSED");
  std::printf("bytes per second each way, worst on the wire: %.0f (target <= %.0f)%s\n", worstBytes,
              BYTES_TARGET_PER_SECOND, worstBytes <= BYTES_TARGET_PER_SECOND ? "" : "  MISSED");
  std::printf("own-input delay added, worst: %.1f ms (a key plays in the next tick, as alone)\n",
              worstAdded);
  std::printf(
      "late frames a minute, worst: %.1f without loss (target <= %.0f)%s, %.1f at 10%% "
      "(target <= %.0f)%s\n",
      worstLate, LATE_TARGET_PER_MINUTE, worstLate <= LATE_TARGET_PER_MINUTE ? "" : "  MISSED",
      worstLossyLate, LATE_TARGET_PER_MINUTE_LOSSY,
      worstLossyLate <= LATE_TARGET_PER_MINUTE_LOSSY ? "" : "  MISSED");
  return allOk ? 0 : 1;
}
