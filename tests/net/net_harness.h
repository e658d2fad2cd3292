// Games over the loopback for the network tests: the replay tool and the test peer as child
// processes in assets/, the port a host waits on and the input delay read from their lines, and
// the script that replay must be given to play what two networked games played.
#pragma once

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/replay_harness.h"
#include "support/process.h"

namespace nettest {

using namespace std::chrono_literals;
using testsupport::Process;

inline std::string peerBinary() {
  return std::string(OKLOPNIK_BINARY_DIR) + "/tests/support/oklopnik_net_peer";
}

// Starts a program in assets/, its output captured.
inline Process startIn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {
      "sh", "-c", "cd \"$0\" && shift && exec \"$@\"", replaytest::assetsDir(), "--", program};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::spawn(command, {});
}

// Waits until the child's stderr has a line that matches pattern; its first group, or "" when the
// time ran out or the child ended first.
inline std::string waitForLine(Process& process, const std::string& pattern,
                               std::chrono::milliseconds timeout = 10s) {
  const std::regex expression(pattern);
  const auto end = testsupport::Clock::now() + timeout;
  for (;;) {
    std::smatch match;
    if (std::regex_search(process.errText, match, expression)) {
      return match.size() > 1 ? match[1].str() : match[0].str();
    }
    if (testsupport::Clock::now() >= end || (process.out < 0 && process.err < 0)) return "";
    testsupport::readOutput(process, 20ms);
  }
}

// Waits for both to end, reading what both write as they go: a game whose output nobody reads
// stops at a full pipe, and its partner, waiting for it, would think it gone.
inline void waitForBoth(Process& a, Process& b, std::chrono::milliseconds timeout) {
  const auto end = testsupport::Clock::now() + timeout;
  while (testsupport::Clock::now() < end && !(a.exitCode && b.exitCode)) {
    for (Process* process : {&a, &b}) {
      if (!process->exitCode) testsupport::waitForExit(*process, 10ms);
    }
  }
}

inline std::string waitingPort(Process& host) {
  return waitForLine(host, "waiting for the other player on port ([0-9]+)");
}

inline int inputDelay(Process& game) {
  const std::string delay = waitForLine(game, "input delay ([0-9]+) tick");
  return delay.empty() ? -1 : std::stoi(delay);
}

// --- Scripts, tick by tick

// A script of "MS KEY..." steps with every step a whole number of ticks, as the keys it holds in
// each tick from 0; after its last step, ESC.
struct TickScript {
  std::vector<std::set<std::string>> ticks;

  std::set<std::string> at(size_t tick) const {
    return tick < ticks.size() ? ticks[tick] : std::set<std::string>{"esc"};
  }
};

inline TickScript ticksOf(const std::string& script) {
  TickScript result;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    int ms = 0;
    if (!(words >> ms)) continue;
    std::set<std::string> keys;
    std::string key;
    while (words >> key) keys.insert(key);
    for (int t = 0; t < ms / 30; ++t) result.ticks.push_back(keys);
  }
  return result;
}

// The joining player's keys, which drive blue whatever colour's keys they are.
inline std::string asBlue(const std::string& key) {
  static const std::map<std::string, std::string> blue = {
      {"left", "d"}, {"right", "g"}, {"up", "r"}, {"down", "f"}, {"ctrl", "a"}};
  const auto found = blue.find(key);
  return found == blue.end() ? key : found->second;
}

// What replay must play to match two networked games: each machine samples its keys at the start
// of every tick from tick 1 on (tick 0 runs before the connection) and plays them delay ticks
// later, green the host's, blue the joining player's.
inline std::string joinedScript(const std::string& hostScript, const std::string& joinScript,
                                int delay) {
  const TickScript host = ticksOf(hostScript);
  const TickScript join = ticksOf(joinScript);
  const size_t last = std::max(host.ticks.size(), join.ticks.size()) + delay + 1;
  std::string out;
  for (size_t tick = 0; tick <= last; ++tick) {
    out += "30";
    if (tick >= static_cast<size_t>(delay) + 1) {
      const size_t sampled = tick - delay;
      std::set<std::string> keys = host.at(sampled);
      for (const std::string& key : join.at(sampled)) keys.insert(asBlue(key));
      for (const std::string& key : keys) out += " " + key;
    }
    out += "\n";
  }
  return out;
}

// The trace replay gives for a script.
inline std::string replayTrace(const std::string& script) {
  replaytest::TempDir dir;
  const std::string path = dir.file("joined.script");
  std::ofstream(path) << script;
  return replaytest::runReplay({path}, replaytest::assetsDir()).out;
}

// "" when the traces are the same, else where they first differ.
inline std::string traceDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const std::string found =
      replaytest::compareTraces(replaytest::parseTrace(expected), replaytest::parseTrace(actual));
  return found.empty() ? "the traces differ" : found;
}

}  // namespace nettest
