// Games over the loopback for the network tests: the replay tool and the test peer as child
// processes in assets/, the port a host waits on and the input delay read from their lines, and
// the script that replay must be given to play what two networked games played.
#pragma once

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "match/input.h"
#include "support/process.h"
#include "support/replay_harness.h"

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

// The ticks of the frames a peer's --frames printed.
inline std::vector<long> frameTicks(const std::string& out) {
  std::vector<long> ticks;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '{') ticks.push_back(std::stol(line));
  }
  return ticks;
}

inline std::string waitingPort(Process& host) {
  return waitForLine(host, "waiting for the other player on port ([0-9]+)");
}

inline int inputDelay(Process& game) {
  const std::string delay = waitForLine(game, "input delay ([0-9]+) tick");
  return delay.empty() ? -1 : std::stoi(delay);
}

// --- The ticks' inputs, as replay's --write-inputs writes them

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline TankInputs actionsOf(const std::string& word) {
  return {word[0] == '1', word[1] == '1', word[2] == '1', word[3] == '1', word[4] == '1'};
}

// "TICK GREEN BLUE ESC SPACE" lines into inputs, in order.
inline std::vector<TickInput> ticksOf(const std::string& text) {
  std::vector<TickInput> ticks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    long tick = 0;
    std::string green, blue;
    int esc = 0, space = 0;
    if (!(words >> tick >> green >> blue >> esc >> space) || green.size() != 5 ||
        blue.size() != 5) {
      continue;
    }
    TickInput input{};
    input.tanks[COLOUR_GREEN] = actionsOf(green);
    input.tanks[COLOUR_BLUE] = actionsOf(blue);
    input.esc = esc != 0;
    input.space = space != 0;
    ticks.push_back(input);
  }
  return ticks;
}

inline bool anyAction(const TankInputs& tank) {
  return tank.turnLeft || tank.turnRight || tank.accelerate || tank.brake || tank.fire;
}

inline bool nothingIn(const TickInput& input) {
  return !anyAction(input.tanks[COLOUR_GREEN]) && !anyAction(input.tanks[COLOUR_BLUE]) &&
         !input.esc && !input.space;
}

inline bool anyOf(const std::vector<TickInput>& ticks, TankColour colour) {
  for (const TickInput& input : ticks) {
    if (anyAction(input.tanks[colour])) return true;
  }
  return false;
}

// The trace replay gives for these ticks' inputs, on one machine.
inline std::string replayOfInputs(const std::string& inputs) {
  replaytest::TempDir dir;
  const std::string path = dir.file("played.inputs");
  std::ofstream(path) << inputs;
  return replaytest::runReplay({"--play-inputs", path}, replaytest::assetsDir()).out;
}

// The match of a trace: what the clock read when a frame began, the frame-rate counter and the
// sounds started follow each machine's own steps (on guesses of the other's keys, and its waits),
// while a network game tells its frames once both machines confirmed them; so none of the three
// is the match's.
inline std::vector<replaytest::Json> matchOf(const std::string& trace) {
  std::vector<replaytest::Json> lines = replaytest::parseTrace(trace);
  for (const char* field : {"t", "fps", "sounds"}) lines = replaytest::withoutField(lines, field);
  return lines;
}

// "" when the traces play the same match, else where they first differ.
inline std::string traceDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const std::vector<replaytest::Json> want = matchOf(expected);
  const std::vector<replaytest::Json> got = matchOf(actual);
  if (want.size() != got.size()) {
    return "the traces have " + std::to_string(want.size()) + " and " + std::to_string(got.size()) +
           " lines";
  }
  return replaytest::compareTraces(want, got);
}

}  // namespace nettest
