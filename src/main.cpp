// The game's entry: its arguments, then its modes. Without a mode option the game opens on its
// title, where a way to play is chosen; the way's matches follow under the frame driver, and
// leaving them (ESC, or the end of network play, whose news is shown) brings the title back. ESC
// on the title, or the window's close button anywhere, ends the program. --computer, --host and
// --join start their way at once; --classic runs the game as it always was: no title, no score,
// no pause, and ESC ends the program.
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "driver/options.h"
#include "front/front.h"
#include "front/news.h"
#include "front/texts.h"
#include "front/title.h"
#include "net/address.h"
#include "platform/graphics.h"
#include "platform/input/door.h"
#include "sound/sound.h"

namespace {

constexpr const char* PROGRAM = "oklopnik";
constexpr const char* ABOUT =
    "With no arguments the game opens on its title, which shows the keys and the ways to play.";

struct FrontOptions {
  bool classic = false;
};

bool takeClassic(void* target, const char*, char*) {
  static_cast<FrontOptions*>(target)->classic = true;
  return true;
}

constexpr Option FRONT_OPTIONS[] = {
    {"--classic", nullptr,
     "the game as it always was: straight into a match,\n"
     "no title, score or pause; ESC ends the program",
     takeClassic},
};

// runProgram's work takes nothing, so what it needs waits here.
GameOptions options;
Computers computers;

Language languageInForce() {
  return languageOfChoice(platform::playerControls().language.choice);
}

int playClassic() {
  platform::useActions(GAME_ACTIONS);
  RunSetup setup;
  if (!buildRun(options, computers, setup)) return net::EXIT_NO_GAME;
  setup.language = languageInForce();
  const RunEnd end = runMatches(setup);
  net::closeSession(setup.session);
  return exitStatusOf(end);
}

// The way the command line asks for at once, if any: false for none.
bool wayOfOptions(Way& way) {
  if (options.network) {
    way = options.session.role == net::Role::HOST ? Way::HOST : Way::JOIN;
  } else if (options.computerCount > 0) {
    way = Way::COMPUTER;
  }
  return options.network || options.computerCount > 0;
}

// The options of one run of the way: the command line's for the way it asked for, else the
// title's (the computer plays blue at the level shown; H hosts on the command line's port or the
// default one; J joins the address typed).
GameOptions optionsOfWay(Way way, const TitleState& title, bool fromCommandLine) {
  if (fromCommandLine) return options;
  GameOptions chosen;
  chosen.session.port = net::DEFAULT_PORT;
  if (way == Way::COMPUTER) {
    chosen.computers[0] = {COLOUR_BLUE, title.level};
    chosen.computerCount = 1;
  } else if (way == Way::HOST || way == Way::JOIN) {
    chosen.network = true;
    chosen.session.role = way == Way::HOST ? net::Role::HOST : net::Role::JOIN;
    if (way == Way::HOST && options.network && options.session.role == net::Role::HOST) {
      chosen.session.port = options.session.port;
    }
    net::JoinTarget target;
    if (way == Way::JOIN && net::parseJoinTarget(title.address.c_str(), target)) {
      chosen.session.hostName = target.host;
      chosen.session.port = target.port;
    }
  }
  return chosen;
}

// What the screen says when the network could not even be opened (the line on stderr said why).
NetworkNews cannotOpen(const GameOptions& chosen) {
  NetworkNews news;
  news.port = chosen.session.port;
  news.host = chosen.session.hostName;
  news.kind =
      chosen.session.role == net::Role::HOST ? NetworkNews::CANNOT_WAIT : NetworkNews::CANNOT_FIND;
  return news;
}

// How a run of network play ended, as its news; NONE when it ended by this player's ESC.
NetworkNews endNews(RunEnd end, const FrontRun& front) {
  if (end == RunEnd::ESC || end == RunEnd::CLOSED) return {};
  if (end == RunEnd::OTHER_ESC) {
    NetworkNews news;
    news.kind = NetworkNews::OTHER_LEFT;
    return news;
  }
  if (endsNetworkPlay(front.news)) return front.news;
  NetworkNews news = front.news;
  news.kind = end == RunEnd::GAMES_DIFFER ? NetworkNews::GAMES_DIFFER : NetworkNews::UNREACHABLE;
  return news;
}

// One way of playing, from its first match until it is left. False when the program is to end.
bool playWay(Way way, const GameOptions& chosen, FrontRun& front, SoundWatcher* sound) {
  computers = Computers{};
  front.score = Score{};
  front.news = NetworkNews{};
  front.news.host = chosen.session.hostName;
  front.news.port = chosen.session.port;
  RunSetup setup;
  if (!buildRun(chosen, computers, setup)) {
    return showEndNews(cannotOpen(chosen), front.language);
  }
  setup.keptSound = sound;
  setup.language = front.language;
  setup.front = &front;
  const RunEnd end = runMatches(setup);
  net::closeSession(setup.session);
  if (end == RunEnd::CLOSED) return false;
  const NetworkNews news =
      way == Way::HOST || way == Way::JOIN ? endNews(end, front) : NetworkNews{};
  return news.kind == NetworkNews::NONE || showEndNews(news, front.language);
}

int playFront() {
  platform::useActions(GAME_ACTIONS);
  FrontRun front;
  front.language = languageInForce();
  front.names = boundNamesInForce();
  // Named once for every run: the sounds load when the screen first opens.
  SoundWatcher* sound = openMatchSound();
  openScreen(640, 480, 32, 1, 1, 0);
  setWindowTitle(matchTexts(front.language).windowTitle);
  setMouse(-1, -1, 0, -1);
  MatchAssets assets = loadMatchAssets();

  TitleState title;
  if (options.network && options.session.role == net::Role::JOIN) {
    // What J offers again: the command line's address, as a player would type it.
    const char* host = options.session.hostName.c_str();
    const unsigned port = options.session.port;
    const bool ipv6 = std::strchr(host, ':') != nullptr;
    char address[ADDRESS_LIMIT + 16];
    if (port == net::DEFAULT_PORT) {
      std::snprintf(address, sizeof address, ipv6 ? "[%s]" : "%s", host);
    } else {
      std::snprintf(address, sizeof address, ipv6 ? "[%s]:%u" : "%s:%u", host, port);
    }
    title.address = address;
  }
  const uint16_t hostPort = options.network && options.session.role == net::Role::HOST
                                ? options.session.port
                                : net::DEFAULT_PORT;
  bool played = false;
  Way way = Way::QUIT;
  bool fromCommandLine = wayOfOptions(way);
  for (;;) {
    if (!fromCommandLine) {
      const TitleView view{&assets, &front.names, played ? &front.score : nullptr, hostPort,
                           front.language};
      way = runTitle(title, view);
    }
    if (way == Way::QUIT) break;
    if (!playWay(way, optionsOfWay(way, title, fromCommandLine), front, sound)) break;
    played = true;
    fromCommandLine = false;
  }
  releaseMatchAssets(assets);
  closeMatchSound(sound);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrontOptions front;
  const OptionGroup groups[] = {{gameOptions(), &options}, {FRONT_OPTIONS, &front}};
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
  return runProgram(front.classic ? playClassic : playFront);
}
