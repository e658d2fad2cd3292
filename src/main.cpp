// The game's entry: its arguments, then the match loop, with the computer playing the colours it
// was asked to, or over the network against another machine. With no arguments two people play at
// one keyboard, as the game always has.
#include <cstdio>
#include <cstring>

#include "match/game.h"
#include "net/address.h"
#include "net/session.h"
#include "opponent/opponent.h"
#include "platform/graphics.h"
#include "sound/sound.h"

namespace {

constexpr const char* PROGRAM = "oklopnik";
constexpr int USAGE_ERROR = 2;
constexpr size_t PROBLEM_SIZE = 160;

// What the arguments ask for.
struct Settings {
  bool help;
  ComputerChoice computers[COLOUR_COUNT];
  int computerCount;
  bool network;
  net::SessionOptions session;
};

// One option of the command line: its name, the word its value is shown by in the usage (null for
// an option without a value), what it does, and how it takes the value; false, with one line in
// problem, when it cannot. An optional value is taken when the next argument is not an option, and
// the option's take then sees null without one.
struct Option {
  const char* name;
  const char* value;
  const char* help;
  bool (*take)(Settings& settings, const char* value, char* problem);
  bool optional = false;
};

bool takeHelp(Settings& settings, const char*, char*) {
  settings.help = true;
  return true;
}

bool takeComputer(Settings& settings, const char* value, char* problem) {
  ComputerChoice choice{};
  if (!parseComputerChoice(value, choice)) {
    std::snprintf(problem, PROBLEM_SIZE,
                  "--computer takes green or blue, with :easy, :normal or :hard, not '%s'", value);
    return false;
  }
  for (int i = 0; i < settings.computerCount; ++i) {
    if (settings.computers[i].colour == choice.colour) {
      std::snprintf(problem, PROBLEM_SIZE, "the computer plays %s once only",
                    choice.colour == COLOUR_GREEN ? "green" : "blue");
      return false;
    }
  }
  settings.computers[settings.computerCount++] = choice;
  return true;
}

// Network play is one machine against another, with one person at each.
bool startNetwork(Settings& settings, net::Role role, char* problem) {
  if (settings.network) {
    std::snprintf(problem, PROBLEM_SIZE, "--host and --join go alone, once");
    return false;
  }
  settings.network = true;
  settings.session.role = role;
  return true;
}

bool takeHost(Settings& settings, const char* value, char* problem) {
  if (!startNetwork(settings, net::Role::HOST, problem)) return false;
  settings.session.port = net::DEFAULT_PORT;
  if (value != nullptr && !net::parsePort(value, true, settings.session.port)) {
    std::snprintf(problem, PROBLEM_SIZE, "--host takes a port from 0 to 65535, not '%s'", value);
    return false;
  }
  return true;
}

bool takeJoin(Settings& settings, const char* value, char* problem) {
  if (!startNetwork(settings, net::Role::JOIN, problem)) return false;
  net::JoinTarget target;
  if (!net::parseJoinTarget(value, target)) {
    std::snprintf(problem, PROBLEM_SIZE, "--join takes HOST or HOST:PORT, not '%s'", value);
    return false;
  }
  settings.session.hostName = target.host;
  settings.session.port = target.port;
  return true;
}

constexpr Option OPTIONS[] = {
    {"--computer", "COLOUR[:LEVEL]",
     "the computer plays COLOUR (green or blue) at LEVEL\n"
     "(easy, normal or hard; normal when left out); once\n"
     "for each colour, twice to watch it play itself",
     takeComputer},
    {"--host", "PORT",
     "waits for the other player over the network and\n"
     "plays green; the port is 39401 unless given",
     takeHost, true},
    {"--join", "HOST[:PORT]",
     "plays blue against the game waiting at HOST (a\n"
     "name, an IPv4 or an IPv6 address, [IPV6]:PORT with\n"
     "a port; 39401 unless given)",
     takeJoin},
    {"--help", nullptr, "shows this and ends", takeHelp},
};

// The column the options' help starts in.
constexpr int HELP_COLUMN = 29;

void printUsage(std::FILE* to) {
  std::fprintf(to, "usage: %s", PROGRAM);
  for (const Option& option : OPTIONS) {
    if (option.value == nullptr) {
      std::fprintf(to, " [%s]", option.name);
    } else {
      std::fprintf(to, option.optional ? " [%s [%s]]" : " [%s %s]", option.name, option.value);
    }
  }
  std::fprintf(to, "\nWith no arguments two people play at one keyboard.\n");
  for (const Option& option : OPTIONS) {
    char head[64];
    if (option.value == nullptr) {
      std::snprintf(head, sizeof head, "%s", option.name);
    } else {
      std::snprintf(head, sizeof head, option.optional ? "%s [%s]" : "%s %s", option.name,
                    option.value);
    }
    // Each line of the help in the column, the first beside the option.
    const char* line = option.help;
    std::fprintf(to, "  %-*s", HELP_COLUMN - 2, head);
    for (;;) {
      const char* end = std::strchr(line, '\n');
      const int length = static_cast<int>(end != nullptr ? end - line : std::strlen(line));
      std::fprintf(to, "%.*s\n", length, line);
      if (end == nullptr) break;
      line = end + 1;
      std::fprintf(to, "%*s", HELP_COLUMN, "");
    }
  }
}

// The arguments into settings; false, with one line in problem, for anything the game does not
// take. An option's value follows it as the next argument or after '='.
bool readArguments(int argc, char** argv, Settings& settings, char* problem) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const Option* found = nullptr;
    const char* value = nullptr;
    for (const Option& option : OPTIONS) {
      const size_t length = std::strlen(option.name);
      if (std::strncmp(argument, option.name, length) != 0) continue;
      if (argument[length] == '\0') {
        found = &option;
      } else if (argument[length] == '=' && option.value != nullptr) {
        found = &option;
        value = argument + length + 1;
      }
    }
    if (found == nullptr) {
      std::snprintf(problem, PROBLEM_SIZE, "unknown argument '%s'", argument);
      return false;
    }
    if (found->optional && value == nullptr) {
      if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
    } else if (found->value != nullptr && value == nullptr) {
      if (i + 1 == argc) {
        std::snprintf(problem, PROBLEM_SIZE, "%s wants %s", found->name, found->value);
        return false;
      }
      value = argv[++i];
    }
    if (!found->take(settings, value, problem)) return false;
  }
  if (settings.network && settings.computerCount > 0) {
    std::snprintf(problem, PROBLEM_SIZE, "--computer does not go with --host or --join");
    return false;
  }
  return true;
}

// runProgram's work takes nothing, so what it needs waits here.
Settings chosen;
Computers computers;

FrameObserver networkObserver;

int playTogether() {
  return runGame(withSound(nullptr));
}

int playNetworkGame() {
  return runGame(withSound(&networkObserver));
}

int playWithComputers() {
  for (int i = 0; i < chosen.computerCount; ++i) startComputer(computers, chosen.computers[i]);
  static const FrameObserver observer = computersObserver(computers);
  return runGame(withSound(&observer));
}

}  // namespace

int main(int argc, char** argv) {
  char problem[PROBLEM_SIZE] = {};
  if (!readArguments(argc, argv, chosen, problem)) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, problem);
    printUsage(stderr);
    return USAGE_ERROR;
  }
  if (chosen.help) {
    printUsage(stdout);
    return 0;
  }
  if (chosen.network) {
    net::Session* session = net::startSession(chosen.session);
    if (session == nullptr) return net::EXIT_NO_GAME;
    networkObserver = net::sessionObserver(session, nullptr);
    return runProgram(playNetworkGame);
  }
  return runProgram(chosen.computerCount > 0 ? playWithComputers : playTogether);
}
