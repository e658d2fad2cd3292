// The programs' command lines, once: one table of options with one parser, which the game and the
// tools that run it (replay, the network test peer) share, so that an option is spelled, taken and
// refused alike everywhere: "--opt value" and "--opt=value", an optional value taken when the next
// argument is not an option, "-h" for "--help". And the run the game's options ask for, built from
// its parts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>

#include "driver/driver.h"
#include "net/session.h"
#include "opponent/opponent.h"

inline constexpr size_t PROBLEM_SIZE = 320;
inline constexpr int USAGE_ERROR = 2;

// One option: its name, the word its value is shown by in the usage (null for an option without a
// value), what it does, and how it takes the value into target; false, with one line in problem,
// when it cannot. An optional value's take sees null when none was given. An option of two values
// names the second too and takes both by takeTwo, as the two arguments that follow it.
struct Option {
  const char* name;
  const char* value;
  const char* help;
  bool (*take)(void* target, const char* value, char* problem);
  bool optional = false;
  const char* second = nullptr;
  bool (*takeTwo)(void* target, const char* value, const char* second, char* problem) = nullptr;
};

// A program's options: its tables, each with the record its options fill.
struct OptionGroup {
  std::span<const Option> options;
  void* target;
};

// The arguments by the groups' options; words that are not options go to operands, at most
// maxOperands of them. False, with one line in problem, for anything else.
bool readOptions(int argc, char** argv, std::span<const OptionGroup> groups,
                 std::span<const char*> operands, size_t& operandCount, char* problem);

// "usage: PROGRAM [--opt VALUE]... TAIL", then one line of help or more for each option.
void printUsage(std::FILE* to, const char* program, std::span<const OptionGroup> groups,
                const char* tail, const char* about);

// What the game's own options ask for.
struct GameOptions {
  bool help = false;
  ComputerChoice computers[COLOUR_COUNT] = {};
  int computerCount = 0;
  bool network = false;
  net::SessionOptions session;
};

// --computer, --host, --join and --help, filling a GameOptions.
std::span<const Option> gameOptions();

// The tools' --meet, --relay and --nobody-ms, filling a GameOptions: the servers the game itself
// reads only from the controls file.
std::span<const Option> meetingOptions();

// What the options cannot ask for together; false, with one line in problem.
bool checkGameOptions(const GameOptions& options, char* problem);

// The run the options ask for: the computers started in computers, the network opened. False when
// the network can't be had (one line on stderr said why): the program then ends with
// EXIT_NO_GAME.
bool buildRun(const GameOptions& options, Computers& computers, RunSetup& setup);
