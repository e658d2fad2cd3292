// The path of a game by a code as players across the internet get it, in the NAT lab
// (tests/support/nat_lab.h): coturn and mosquitto in a "world" namespace, two homes behind routers
// of the common kind (the path is direct) or of the kind that gives a new port for every
// destination (the path goes through the relay), and a headless game on the real clock in each
// home, the host waiting under a code and the other joining by it. For each path, over a few runs:
// the time from both games running to both playing (the "playing" line on both), the round trip
// each game measured, and the bytes each way over some seconds of play, as each game's session
// counted them and as they crossed the host's router (IP headers, TURN's and ICE's own traffic
// included). Then the relayed figures over the direct ones; and the same for a direct path over
// slow home links.
//
//   bench_meet_path --peer NET_PEER --assets DIR [--runs N] [--seconds S]
//
// Root only, like the lab: without root or the lab's tools it says so and ends with status 0,
// so that scripts/bench goes on. Not a Google Benchmark: it times whole games.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/nat_lab.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using natlab::Lab;
using natlab::Nat;
using testsupport::Clock;
using testsupport::Process;

constexpr double TICK_MS = 30.0;
// The most a game may send a second, each way, on any path.
constexpr double BYTES_TARGET_PER_SECOND = 4096.0;

struct Options {
  std::string peer;
  std::string assets;
  int runs = 3;
  int seconds = 20;
};

double field(const std::string& line, const char* name) {
  const std::string key = std::string("\"") + name + "\":";
  const size_t at = line.find(key);
  return at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + key.size(), nullptr);
}

// The --stats line of a peer that ended well, or nothing.
std::optional<std::string> statsLine(const Process& peer) {
  const size_t at = peer.outText.rfind("{\"exit\":");
  if (at == std::string::npos) return std::nullopt;
  std::string line = peer.outText.substr(at);
  if (field(line, "exit") != 0.0) return std::nullopt;
  return line;
}

// Bytes through router 1's side towards the world: out of the host's home and into it.
struct WireBytes {
  double out = 0;
  double in = 0;
};

const char* const METER_RULES =
    "table inet tally {\n"
    "  chain forward {\n"
    "    type filter hook forward priority 10; policy accept;\n"
    "    oifname \"wan\" counter\n"
    "    iifname \"wan\" counter\n"
    "  }\n"
    "}\n";

WireBytes readMeter(const Lab& lab) {
  WireBytes bytes;
  const testsupport::CommandResult listed = natlab::run(
      {"ip", "netns", "exec", lab.prefix + "nat1", "nft", "list", "table", "inet", "tally"});
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" bytes ");
    if (at == std::string::npos) continue;
    const double count = std::strtod(line.c_str() + at + 7, nullptr);
    if (line.find("oifname") != std::string::npos) bytes.out = count;
    if (line.find("iifname") != std::string::npos) bytes.in = count;
  }
  return bytes;
}

struct Run {
  double toPlayingMs = 0;  // from both running to both playing
  double hostRttMs = 0, joinRttMs = 0;
  double sentPerSecond = 0, receivedPerSecond = 0;  // the host's session's, while playing
  double wireOutPerSecond = 0, wireInPerSecond = 0;
  std::string hostLine;  // what the host plays against
};

std::string playingLine(const Process& peer) {
  const size_t at = peer.errText.find("playing ");
  if (at == std::string::npos) return "";
  const size_t end = peer.errText.find('\n', at);
  return peer.errText.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

Process& startPeer(Lab& lab, const Options& options, const std::string& home,
                   std::vector<std::string> args) {
  std::vector<std::string> command = {
      "sh",
      "-c",
      "cd \"$0\" && shift && exec \"$@\"",
      options.assets,
      "--",
      options.peer,
      "--real-clock",
      "--wander",
      "--stats",
      "--meet",
      natlab::MEETING,
      "--relay",
      natlab::TURN_USER + ":" + natlab::TURN_PASSWORD + "@" + natlab::RELAY};
  command.insert(command.end(), args.begin(), args.end());
  return lab.spawnIn(home, command);
}

// One game over routers of the kind; false (with a line on stderr) when it did not play.
bool play(const Options& options, Nat nat, int delayMs, Run& run) {
  Lab lab;
  const std::string meter = lab.folder.file("meter.nft");
  if (!(lab.world() && lab.relay() && lab.broker() && lab.router(1, nat) && lab.router(2, nat) &&
        natlab::writeText(meter, METER_RULES) && lab.in("nat1", {"nft", "-f", meter}))) {
    std::fprintf(stderr, "bench_meet_path: %s\n", lab.problem.c_str());
    return false;
  }
  const std::string hostHome = lab.home(1, 1, delayMs);
  const std::string joinHome = lab.home(2, 1, delayMs);
  if (hostHome.empty() || joinHome.empty()) {
    std::fprintf(stderr, "bench_meet_path: %s\n", lab.problem.c_str());
    return false;
  }
  const long ticks = static_cast<long>(options.seconds * 1000.0 / TICK_MS);
  Process& host =
      startPeer(lab, options, hostHome, {"--host", "0", "--ticks", std::to_string(ticks)});
  std::string code;
  const size_t codeAt = [&] {
    const auto end = Clock::now() + 20s;
    for (;;) {
      const size_t at = host.errText.find("(code ");
      if (at != std::string::npos && host.errText.size() >= at + 16) return at;
      if (Clock::now() >= end || host.err < 0) return std::string::npos;
      testsupport::readOutput(host, 10ms);
    }
  }();
  if (codeAt == std::string::npos) {
    std::fprintf(stderr, "bench_meet_path: the host shows no code: %s\n", host.errText.c_str());
    return false;
  }
  code = host.errText.substr(codeAt + 6, 9);

  const Clock::time_point started = Clock::now();
  Process& join = startPeer(lab, options, joinHome, {"--join", code});
  std::optional<Clock::time_point> hostPlaying, joinPlaying, bothPlaying, hostEnded;
  WireBytes atStart, atEnd;
  const auto limit = started + std::chrono::seconds(options.seconds * 3 + 30);
  while (Clock::now() < limit && !(host.exitCode && join.exitCode)) {
    for (Process* peer : {&host, &join}) {
      if (!peer->exitCode) testsupport::waitForExit(*peer, 5ms);
    }
    const Clock::time_point now = Clock::now();
    if (!hostPlaying && !playingLine(host).empty()) hostPlaying = now;
    if (!joinPlaying && !playingLine(join).empty()) joinPlaying = now;
    if (!bothPlaying && hostPlaying && joinPlaying) {
      bothPlaying = now;
      atStart = readMeter(lab);
    }
    if (!hostEnded && host.exitCode) {
      hostEnded = now;
      atEnd = readMeter(lab);
    }
  }
  const std::optional<std::string> hostStats = statsLine(host);
  const std::optional<std::string> joinStats = statsLine(join);
  if (!bothPlaying || !hostEnded || !hostStats || !joinStats) {
    std::fprintf(stderr, "bench_meet_path: the games did not play:\n%s%s\n", host.errText.c_str(),
                 join.errText.c_str());
    return false;
  }
  const double playSeconds = std::chrono::duration<double>(*hostEnded - *hostPlaying).count();
  const double meterSeconds = std::chrono::duration<double>(*hostEnded - *bothPlaying).count();
  run.toPlayingMs = std::chrono::duration<double, std::milli>(*bothPlaying - started).count();
  run.hostRttMs = field(*hostStats, "rttMs");
  run.joinRttMs = field(*joinStats, "rttMs");
  run.sentPerSecond = field(*hostStats, "sent") / playSeconds;
  run.receivedPerSecond = field(*hostStats, "received") / playSeconds;
  run.wireOutPerSecond = (atEnd.out - atStart.out) / meterSeconds;
  run.wireInPerSecond = (atEnd.in - atStart.in) / meterSeconds;
  run.hostLine = playingLine(host);
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Path {
  const char* name;
  Nat nat;
  int delayMs;  // each way on each home's link
  std::vector<Run> runs;

  double figure(double Run::*member) const {
    std::vector<double> all;
    for (const Run& run : runs) all.push_back(run.*member);
    return median(all);
  }
};

int usage() {
  std::fprintf(stderr,
               "usage: bench_meet_path --peer NET_PEER --assets DIR [--runs N] [--seconds S]\n");
  return 2;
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
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      options.seconds = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (options.peer.empty() || options.assets.empty() || options.runs < 1 || options.seconds < 2) {
    return usage();
  }
  if (geteuid() != 0) {
    std::printf("bench_meet_path: skipped: the NAT lab's namespaces need root\n");
    return 0;
  }
  if (const std::string missing = natlab::missingTools(true, false); !missing.empty()) {
    std::printf("bench_meet_path: skipped: the NAT lab needs %s\n", missing.c_str());
    return 0;
  }
  natlab::removeLeftovers();
  if (const std::string refused = natlab::namespacesRefused(); !refused.empty()) {
    std::printf("bench_meet_path: skipped: no network namespaces here: %s\n", refused.c_str());
    return 0;
  }

  // The slow path, direct over home links of 60 ms each way (a round trip of 240 ms between the
  // games), shows what the meeting and the checks cost at a distance, and that the lab's delay
  // is in force; it needs VDE's tools.
  const bool slow = natlab::missingTools(true, true).empty();
  Path paths[] = {{"direct", Nat::COMMON, 0, {}},
                  {"relayed", Nat::SYMMETRIC, 0, {}},
                  {"slow", Nat::COMMON, 60, {}}};
  std::printf("%d runs a path, %d s of play each; the host's figures, medians of the runs\n\n",
              options.runs, options.seconds);
  std::printf("%-8s %3s %12s %9s %9s %11s %11s %11s %11s\n", "path", "run", "to play ms",
              "rtt host", "rtt join", "sent B/s", "recv B/s", "wire out", "wire in");
  for (Path& path : paths) {
    if (path.delayMs > 0 && !slow) {
      std::printf("%-8s (no vde_switch or wirefilter here)\n", path.name);
      continue;
    }
    for (int i = 0; i < options.runs; ++i) {
      Run run;
      if (!play(options, path.nat, path.delayMs, run)) return 1;
      std::printf("%-8s %3d %12.0f %9.1f %9.1f %11.0f %11.0f %11.0f %11.0f   %s\n", path.name,
                  i + 1, run.toPlayingMs, run.hostRttMs, run.joinRttMs, run.sentPerSecond,
                  run.receivedPerSecond, run.wireOutPerSecond, run.wireInPerSecond,
                  run.hostLine.c_str());
      std::fflush(stdout);
      path.runs.push_back(run);
    }
  }
  const Path& direct = paths[0];
  const Path& relayed = paths[1];
  const Path& slowPath = paths[2];
  std::printf("\n%-30s %9s %9s %9s %9s %9s\n", "median", "direct", "relayed", "ratio", "slow",
              "ratio");
  const struct {
    const char* label;
    double Run::*member;
  } figures[] = {
      {"both games to both playing ms", &Run::toPlayingMs},
      {"round trip ms (host)", &Run::hostRttMs},
      {"round trip ms (joiner)", &Run::joinRttMs},
      {"session sent B/s", &Run::sentPerSecond},
      {"session received B/s", &Run::receivedPerSecond},
      {"wire out of the home B/s", &Run::wireOutPerSecond},
      {"wire into the home B/s", &Run::wireInPerSecond},
  };
  bool withinTarget = true;
  for (const auto& f : figures) {
    const double a = direct.figure(f.member);
    const double b = relayed.figure(f.member);
    const double c = slowPath.figure(f.member);
    std::printf("%-30s %9.1f %9.1f %9.2f %9.1f %9.2f\n", f.label, a, b, a > 0 ? b / a : 0.0, c,
                a > 0 ? c / a : 0.0);
  }
  for (double Run::*member : {&Run::wireOutPerSecond, &Run::wireInPerSecond}) {
    for (const Path& path : paths) {
      withinTarget = withinTarget && path.figure(member) <= BYTES_TARGET_PER_SECOND;
    }
  }
  std::printf("the relay adds %.1f ms to the round trip (host), %.1f ms (joiner)\n",
              relayed.figure(&Run::hostRttMs) - direct.figure(&Run::hostRttMs),
              relayed.figure(&Run::joinRttMs) - direct.figure(&Run::joinRttMs));
  std::printf("bytes each way on the wire, every path: %s %.0f B/s\n",
              withinTarget ? "within" : "MISSES", BYTES_TARGET_PER_SECOND);
  return 0;
}
