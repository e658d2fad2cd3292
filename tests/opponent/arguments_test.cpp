// The game's command line, run as a child process with no display: --help prints the usage and
// ends; a bad argument gives one line and the usage on stderr and status 2; arguments it takes let
// it go on to open its screen, which here it cannot, and it says only that.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/sdl_x11_harness.h"

namespace {

using namespace std::chrono_literals;

const std::string& game() {
  static const std::string path = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  return path;
}

x11harness::CommandResult runGame(const std::vector<std::string>& args) {
  std::vector<std::string> command = {game()};
  command.insert(command.end(), args.begin(), args.end());
  x11harness::Environment environment = x11harness::noDisplayEnvironment();
  // An X server that is not there: the game gets as far as its screen and no further.
  environment.set.push_back({"DISPLAY", ":59998"});
  return x11harness::runCommand(command, environment, 60s);
}

std::string shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text.empty() ? "(none)" : text;
}

TEST(GameArguments, HelpPrintsTheUsageAndEnds) {
  EXPECT_EQ(runGame({"-h"}).out, runGame({"--help"}).out) << "-h is --help";
  const x11harness::CommandResult help = runGame({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: oklopnik [--computer COLOUR[:LEVEL]] [--host [PORT]] [--join "
                           "HOST[:PORT]] [--help] [--classic]\n",
                           0),
            0u)
      << help.out;
  for (const char* word : {"green", "blue", "easy", "normal", "hard"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

struct Refused {
  std::vector<std::string> args;
  const char* says;  // what the first line must hold
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << shown(refused.args);
}

class BadArguments : public ::testing::TestWithParam<Refused> {};

TEST_P(BadArguments, GiveOneLineAndTheUsage) {
  const Refused& refused = GetParam();
  const std::string usage = runGame({"--help"}).out;
  const x11harness::CommandResult run = runGame(refused.args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  const size_t newline = run.err.find('\n');
  ASSERT_NE(newline, std::string::npos) << run.err;
  const std::string first = run.err.substr(0, newline);
  EXPECT_EQ(first.rfind("oklopnik: ", 0), 0u) << first;
  EXPECT_NE(first.find(refused.says), std::string::npos) << first;
  EXPECT_EQ(run.err.substr(newline + 1), usage);
}

INSTANTIATE_TEST_SUITE_P(
    Game, BadArguments,
    ::testing::Values(Refused{{"--bogus"}, "'--bogus'"}, Refused{{"-x"}, "'-x'"},
                      Refused{{"blue"}, "'blue'"}, Refused{{"--computer"}, "--computer"},
                      Refused{{"--computer", "purple"}, "'purple'"},
                      Refused{{"--computer", "blue:expert"}, "'blue:expert'"},
                      Refused{{"--computer=blue:"}, "'blue:'"},
                      Refused{{"--help=yes"}, "'--help=yes'"},
                      Refused{{"--classic=yes"}, "'--classic=yes'"},
                      Refused{{"--computer", "blue", "--computer", "blue:hard"}, "blue"},
                      Refused{{"--computer", "green", "--extra"}, "'--extra'"},
                      Refused{{"--computer", "blue", "--host"}, "--computer does not go with"},
                      Refused{{"--join", "localhost", "--computer", "green"}, "--computer"},
                      Refused{{"--host", "--join", "localhost"}, "--host and --join"},
                      Refused{{"--host", "70000"}, "'70000'"},
                      Refused{{"--host", "-1"}, "--host takes a port from 0 to 65535, not '-1'"}));

class GoodArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

// Taken: the game goes on to open its screen, and without a display says only that.
TEST_P(GoodArguments, LetTheGameStart) {
  const x11harness::CommandResult run = runGame(GetParam());
  EXPECT_EQ(run.exitCode, 1) << shown(GetParam());
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "oklopnik: no display available\n") << shown(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Game, GoodArguments,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--classic"},
                      std::vector<std::string>{"--computer", "blue"},
                      std::vector<std::string>{"--classic", "--computer", "blue"},
                      std::vector<std::string>{"--computer", "green:easy"},
                      std::vector<std::string>{"--computer=blue:hard"},
                      std::vector<std::string>{"--computer", "green:hard", "--computer",
                                               "blue:normal"}));

}  // namespace
