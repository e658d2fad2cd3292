/*
 * Turns a command line into a run in two stages. readOptions walks the arguments, finds each
 * option in the callers' tables and lets its take function write into the group's target;
 * printUsage reads the same tables for the help. The take functions here cast that target to
 * GameOptions, so both tables of this code need one as their target. checkGameOptions then looks
 * at the filled record as a whole, and buildRun starts the computers and opens the network session
 * from it. A refusal travels back as false with one line in problem, a buffer of PROBLEM_SIZE.
 */
#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/address.h"
#include "platform/input/controls.h"
#include "platform/input/door.h"

namespace {

// "-x..." and "--..." are options; "-1" is a value (a port, say) that a user got wrong.
bool looksLikeOption(const char* argument) {
  // An empty argument and a lone "-" are words too: neither has a second dash or a letter after
  // the first.
  if (argument[0] != '-') return false;
  return argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z') ||
         (argument[1] >= 'A' && argument[1] <= 'Z');
}

// A match in the tables; option stays null when there was none. value points into the argument
// itself, and target is the record of the group that holds the option.
struct Found {
  const Option* option = nullptr;
  void* target = nullptr;
  const char* value = nullptr;  // after '='
};

// A name must match in full: "--hostile" starts with "--host" but goes on with neither the end nor
// '=', so it is not found. "--host=5000" gives the value "5000". "--help=x" finds nothing, since
// --help takes no value, and an option of two values is not matched with '=' either.
Found findOption(const char* argument, std::span<const OptionGroup> groups) {
  Found found;
  if (std::strcmp(argument, "-h") == 0) argument = "--help";
  for (const OptionGroup& group : groups) {
    for (const Option& option : group.options) {
      const size_t length = std::strlen(option.name);
      if (std::strncmp(argument, option.name, length) != 0) continue;
      if (argument[length] == '\0') {
        found = {&option, group.target, nullptr};
      } else if (argument[length] == '=' && option.value != nullptr && option.second == nullptr) {
        found = {&option, group.target, argument + length + 1};
      }
    }
  }
  return found;
}

// The column the options' help starts in.
constexpr int HELP_COLUMN = 29;

// One option's name with its values, for both parts of the usage: in brackets on the first line,
// or padded for the list of helps below it.
void printHead(std::FILE* to, const Option& option, bool inColumn) {
  char head[64];
  if (option.value == nullptr) {
    std::snprintf(head, sizeof head, "%s", option.name);
  } else if (option.second != nullptr) {
    std::snprintf(head, sizeof head, "%s %s %s", option.name, option.value, option.second);
  } else {
    std::snprintf(head, sizeof head, option.optional ? "%s [%s]" : "%s %s", option.name,
                  option.value);
  }
  if (inColumn) {
    // Two spaces and a head padded to 27 characters make up the 29 of HELP_COLUMN. A longer head
    // is not cut to the column but pushes its help to the right.
    std::fprintf(to, "  %-*s", HELP_COLUMN - 2, head);
  } else {
    std::fprintf(to, " [%s]", head);
  }
}

// --- The game's options

GameOptions& game(void* target) {
  // The cast checks nothing: a group with these options must have a GameOptions as its target.
  return *static_cast<GameOptions*>(target);
}

// Sets the flag only; the reading goes on, so a wrong argument after --help is still refused.
bool takeHelp(void* target, const char*, char*) {
  game(target).help = true;
  return true;
}

bool takeComputer(void* target, const char* value, char* problem) {
  GameOptions& options = game(target);
  ComputerChoice choice{};
  if (!parseComputerChoice(value, choice)) {
    std::snprintf(problem, PROBLEM_SIZE,
                  "--computer takes green or blue, with :easy, :normal or :hard, not '%s'", value);
    return false;
  }
  // Refusing a colour a second time also keeps computerCount within computers, which has one place
  // for each colour.
  for (int i = 0; i < options.computerCount; ++i) {
    if (options.computers[i].colour == choice.colour) {
      std::snprintf(problem, PROBLEM_SIZE, "the computer plays %s once only",
                    colourName(choice.colour));
      return false;
    }
  }
  options.computers[options.computerCount++] = choice;
  return true;
}

// Network play is one machine against another, with one person at each.
bool startNetwork(GameOptions& options, net::Role role, char* problem) {
  // A second --host or --join finds network set by the first, so the role, once chosen, is not
  // overwritten.
  if (options.network) {
    std::snprintf(problem, PROBLEM_SIZE, "--host and --join go alone, once");
    return false;
  }
  options.network = true;
  options.session.role = role;
  return true;
}

bool takeHost(void* target, const char* value, char* problem) {
  GameOptions& options = game(target);
  if (!startNetwork(options, net::Role::HOST, problem)) return false;
  // The default goes in first and stays when --host comes without a value; a port that was given
  // replaces it.
  options.session.port = net::DEFAULT_PORT;
  if (value != nullptr && !net::parsePort(value, true, options.session.port)) {
    std::snprintf(problem, PROBLEM_SIZE, "--host takes a port from 0 to 65535, not '%s'", value);
    return false;
  }
  return true;
}

bool takeJoin(void* target, const char* value, char* problem) {
  GameOptions& options = game(target);
  if (!startNetwork(options, net::Role::JOIN, problem)) return false;
  net::JoinTarget joined;
  std::string reason;
  if (!net::parseJoinTarget(value, joined, &reason)) {
    // A reason from the parser is put after the value as the more exact message; without one the
    // expected form is named.
    if (reason.empty()) {
      std::snprintf(problem, PROBLEM_SIZE, "--join takes HOST or HOST:PORT, not '%s'", value);
    } else {
      std::snprintf(problem, PROBLEM_SIZE, "--join: '%s' %s", value, reason.c_str());
    }
    return false;
  }
  options.session.hostName = joined.host;
  options.session.port = joined.port;
  return true;
}

// The order here is the order in the usage. The last field of --host makes its port optional.
constexpr Option GAME_OPTIONS[] = {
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

}  // namespace

// Each argument is an operand, an option, or the value of the option before it. Reading stops at
// the first refusal, and what earlier options have written into their targets stays there.
bool readOptions(int argc, char** argv, std::span<const OptionGroup> groups,
                 std::span<const char*> operands, size_t& operandCount, char* problem) {
  operandCount = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!looksLikeOption(argument)) {
      // The caller's span sets the limit: with an empty one, the first word that is not an option
      // is refused.
      if (operandCount == operands.size()) {
        std::snprintf(problem, PROBLEM_SIZE, "unknown argument '%s'", argument);
        return false;
      }
      operands[operandCount++] = argument;
      continue;
    }
    const Found found = findOption(argument, groups);
    if (found.option == nullptr) {
      std::snprintf(problem, PROBLEM_SIZE, "unknown argument '%s'", argument);
      return false;
    }
    const char* value = found.value;
    if (found.option->second != nullptr) {
      // Both values must still follow: with argc 4 and the option at 2, only argument 3 is left,
      // and 2 + 2 >= 4 refuses it.
      if (i + 2 >= argc) {
        std::snprintf(problem, PROBLEM_SIZE, "%s wants %s %s", found.option->name,
                      found.option->value, found.option->second);
        return false;
      }
      if (!found.option->takeTwo(found.target, argv[i + 1], argv[i + 2], problem)) return false;
      i += 2;
      continue;
    }
    if (found.option->optional && value == nullptr) {
      // In "--host --help" the value stays null and --help is read next. In "--host -1" the "-1"
      // is taken, so that takeHost can refuse it as a port.
      if (i + 1 < argc && !looksLikeOption(argv[i + 1])) value = argv[++i];
    } else if (found.option->value != nullptr && value == nullptr) {
      if (i + 1 == argc) {
        std::snprintf(problem, PROBLEM_SIZE, "%s wants %s", found.option->name,
                      found.option->value);
        return false;
      }
      // A value that is required is taken whatever it looks like: "--join --help" hands "--help"
      // to takeJoin.
      value = argv[++i];
    }
    if (!found.option->take(found.target, value, problem)) return false;
  }
  return true;
}

// tail may be empty but not null, as its first character decides whether a space goes before it.
void printUsage(std::FILE* to, const char* program, std::span<const OptionGroup> groups,
                const char* tail, const char* about) {
  std::fprintf(to, "usage: %s", program);
  for (const OptionGroup& group : groups) {
    for (const Option& option : group.options) printHead(to, option, false);
  }
  std::fprintf(to, "%s%s\n%s\n", tail[0] != '\0' ? " " : "", tail, about);
  for (const OptionGroup& group : groups) {
    for (const Option& option : group.options) {
      printHead(to, option, true);
      // Each line of the help in the column, the first beside the option.
      const char* line = option.help;
      // A help text that begins with a newline has an empty first line, so its words start in the
      // column on the line below the head.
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
}

std::span<const Option> gameOptions() {
  return GAME_OPTIONS;
}

// Run this after readOptions: the options may come in either order, so the clash shows only in the
// finished record.
bool checkGameOptions(const GameOptions& options, char* problem) {
  if (options.network && options.computerCount > 0) {
    std::snprintf(problem, PROBLEM_SIZE, "--computer does not go with --host or --join");
    return false;
  }
  return true;
}

namespace {

// The relay answers STUN too, as coturn does: one server for both.
void useRelay(const platform::RelayAccount& relay, net::IceServers& ice) {
  // Sets the STUN server along with the relay, replacing whatever ice held for both.
  ice.turnHost = ice.stunHost = relay.host;
  ice.turnPort = ice.stunPort = relay.port;
  ice.turnUser = relay.user;
  ice.turnPassword = relay.password;
}

// Fills only what is still empty, so --meet and --relay win over the controls file.
void useServersOfTheControls(net::SessionOptions& session) {
  const platform::ServerSettings& servers = platform::playerControls().servers;
  if (session.meet.host.empty() && !servers.meet.empty()) {
    net::readMeetPoint(servers.meet, session.meet);
  }
  platform::RelayAccount relay;
  if (session.ice.turnHost.empty() && !servers.relay.empty() &&
      platform::readRelayAccount(servers.relay, relay)) {
    useRelay(relay, session.ice);
  }
}

// The meeting point and the relay, into the game's session options (the group's target).
bool takeMeet(void* target, const char* value, char* problem) {
  if (net::readMeetPoint(value, game(target).session.meet)) return true;
  std::snprintf(problem, PROBLEM_SIZE, "--meet takes HOST[:PORT], not '%s'", value);
  return false;
}

bool takeRelay(void* target, const char* value, char* problem) {
  platform::RelayAccount relay;
  // The value is not repeated in the message, unlike with the other options, because it contains a
  // password.
  if (!platform::readRelayAccount(value, relay)) {
    std::snprintf(problem, PROBLEM_SIZE, "--relay takes USER:PASSWORD@HOST[:PORT]");
    return false;
  }
  useRelay(relay, game(target).session.ice);
  return true;
}

bool takeNobodyMs(void* target, const char* value, char* problem) {
  char* end = nullptr;
  // strtol reports an overflow through errno but does not clear it on success, so an old error
  // would refuse a good number.
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  // "12x" stops at the x and is refused, as are an empty value and 0. The upper limit of 600000,
  // ten minutes, also makes the cast to int lossless.
  if (value[0] == '\0' || *end != '\0' || errno != 0 || ms < 1 || ms > 600000) {
    std::snprintf(problem, PROBLEM_SIZE, "--nobody-ms takes milliseconds, not '%s'", value);
    return false;
  }
  game(target).session.meetOptions.nobodyThereMs = static_cast<int>(ms);
  return true;
}

constexpr Option MEETING_OPTIONS[] = {
    {"--meet", "HOST[:PORT]", "the meeting point, as the controls file's net.meet", takeMeet},
    // The account is wider than the column: its help starts on the line below.
    {"--relay", "USER:PASSWORD@HOST[:PORT]", "\nthe relay, as the controls file's net.relay",
     takeRelay},
    {"--nobody-ms", "MS", "how long a joiner by a code looks for its host", takeNobodyMs},
};

}  // namespace

std::span<const Option> meetingOptions() {
  return MEETING_OPTIONS;
}

// setup.computers points at the caller's computers, so these must live as long as setup is in use.
// It is null when no computer plays.
bool buildRun(const GameOptions& options, Computers& computers, RunSetup& setup) {
  for (int i = 0; i < options.computerCount; ++i) startComputer(computers, options.computers[i]);
  setup.computers = options.computerCount > 0 ? &computers : nullptr;
  if (options.network) {
    // The meeting point and the relay, which only the controls file names.
    net::SessionOptions session = options.session;
    useServersOfTheControls(session);
    setup.session = net::startSession(session);
    if (setup.session == nullptr) return false;
  }
  return true;
}
