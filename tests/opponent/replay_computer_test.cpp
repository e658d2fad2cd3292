// The replay tool with the computer playing: the same script gives the same trace on every run,
// the computer's colour takes nothing from the script's keys, and bad choices are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/replay_harness.h"

namespace {

using replaytest::runReplay;
using replaytest::TempDir;

std::string writeScript(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  testsupport::writeFile(path, testsupport::Bytes(text.begin(), text.end()));
  return path;
}

// Green drives about and fires; the computer plays blue. Four seconds of it, then ESC.
const char* const GREEN_DRIVES =
    "300 up\n"
    "600 up left\n"
    "300 ctrl\n"
    "900 up right\n"
    "300 down ctrl\n"
    "1500 left\n";

// The same green, with blue's keys pressed all over it.
const char* const GREEN_DRIVES_BLUE_KEYS_TOO =
    "300 up r\n"
    "600 up left d a\n"
    "300 ctrl g f\n"
    "900 up right r a\n"
    "300 down ctrl d\n"
    "1500 left f g a r\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    all.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return all;
}

TEST(ReplayWithTheComputer, GivesTheSameTraceOnEveryRun) {
  TempDir dir;
  const std::string drives = writeScript(dir, "drives.script", GREEN_DRIVES);
  // Both colours the computer's, SPACE held: a run of matches, each with dice of its own.
  const std::string demo = writeScript(dir, "demo.script", "60000 space\n");
  const std::vector<std::vector<std::string>> runs = {
      {"--computer", "blue", drives},
      {"--computer", "blue:easy", drives},
      {"--computer", "green:hard", "--computer", "blue:normal", demo},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[1]);
    const replaytest::RunResult first = runReplay(args, replaytest::assetsDir());
    const replaytest::RunResult second = runReplay(args, replaytest::assetsDir());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_GT(lines(first.out).size(), 50u);
    EXPECT_EQ(first.out, second.out) << args[1];
  }
  // The demo plays match after match by itself.
  const std::vector<replaytest::Json> demoTrace = replaytest::parseTrace(
      runReplay({"--computer", "green:hard", "--computer", "blue:normal", demo},
                replaytest::assetsDir())
          .out);
  int results = 0;
  for (const replaytest::Json& line : demoTrace) results += replaytest::lineKind(line) == "result";
  EXPECT_GE(results, 5);
}

TEST(ReplayWithTheComputer, PlaysItsColourWithoutTheScriptsKeys) {
  TempDir dir;
  const std::string plain = writeScript(dir, "plain.script", GREEN_DRIVES);
  const std::string pressed = writeScript(dir, "pressed.script", GREEN_DRIVES_BLUE_KEYS_TOO);
  const replaytest::RunResult withoutKeys =
      runReplay({"--computer", "blue:hard", plain}, replaytest::assetsDir());
  const replaytest::RunResult withKeys =
      runReplay({"--computer", "blue:hard", pressed}, replaytest::assetsDir());
  ASSERT_EQ(withoutKeys.exitCode, 0) << withoutKeys.err;
  EXPECT_EQ(withoutKeys.out, withKeys.out) << "blue's keys reached the game";

  // Without the computer blue's keys drive blue, and the traces part.
  const replaytest::RunResult byKeys = runReplay({pressed}, replaytest::assetsDir());
  EXPECT_NE(byKeys.out, withKeys.out);

  // The computer drives blue off from where it stands, with no key of blue's pressed.
  const std::vector<replaytest::Json> trace = replaytest::parseTrace(withoutKeys.out);
  const replaytest::Json* later = replaytest::frameLine(trace, 30);
  ASSERT_NE(later, nullptr);
  EXPECT_GT(later->at("blue.speed"), 0.0);
  EXPECT_NE(later->at("blue.x"), 104.0);
}

TEST(ReplayWithTheComputer, RefusesABadChoice) {
  TempDir dir;
  const std::string script = writeScript(dir, "ok.script", "300\n");
  const std::vector<std::vector<std::string>> usages = {
      {"--computer"},
      {"--computer", script},
      {"--computer", "purple", script},
      {"--computer", "blue:expert", script},
      {"--computer", "blue:", script},
      {"--computer", "blue", "--computer", "blue:hard", script},
      {"--computer", "blue", "--computer", "green", "--computer", "green", script},
      {script, "--computer", "blue", script},
  };
  for (const std::vector<std::string>& args : usages) {
    const replaytest::RunResult run = runReplay(args, dir.path.string());
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_NE(run.err.find("--computer COLOUR[:LEVEL]"), std::string::npos) << shown << run.err;
  }
}

}  // namespace
