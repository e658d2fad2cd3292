// The game's entry: its arguments, then the frame driver, with the computer playing the colours it
// was asked to, or over the network against another machine. With no arguments two people play at
// one keyboard, as the game always has.
#include <cstdio>

#include "driver/driver.h"
#include "driver/options.h"
#include "platform/graphics.h"

namespace {

constexpr const char* PROGRAM = "oklopnik";
constexpr const char* ABOUT = "With no arguments two people play at one keyboard.";

// runProgram's work takes nothing, so what it needs waits here.
RunSetup setup;

int play() {
  return exitStatusOf(runMatches(setup));
}

}  // namespace

int main(int argc, char** argv) {
  GameOptions options;
  const OptionGroup groups[] = {{gameOptions(), &options}};
  char problem[PROBLEM_SIZE] = {};
  size_t operands = 0;
  if (!readOptions(argc, argv, groups, {}, operands, problem) ||
      !checkGameOptions(options, problem)) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, problem);
    printUsage(stderr, PROGRAM, groups, "", ABOUT);
    return USAGE_ERROR;
  }
  if (options.help) {
    printUsage(stdout, PROGRAM, groups, "", ABOUT);
    return 0;
  }
  static Computers computers;
  if (!buildRun(options, computers, setup)) return net::EXIT_NO_GAME;
  return runProgram(play);
}
