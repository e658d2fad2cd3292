// net_peer: a headless game over the network, or alone, whose player plays a fixed pattern of
// keys. For the network tests (a game of another version, a game whose rules differ) and the
// network benchmark (a game on the real clock that reports what its session saw).
//
//   net_peer (--host PORT | --join HOST[:PORT] | --alone) [--real-clock] [--ticks N] [--wander]
//            [--identity VERSION PROTOCOL] [--delivery unsequenced|sequenced|reliable]
//            [--tamper TICK] [--stats] [--front] [--pause TICK]... [--frames]
//            [--meet HOST[:PORT]] [--relay USER:PASSWORD@HOST[:PORT]] [--nobody-ms MS]
//
// --ticks N: the player presses ESC at tick N. --wander: the player turns, drives and fires in a
// cycle of 90 ticks. --tamper TICK: this game alone turns green left in that tick, as a game with
// other rules would go its own way. --stats: one JSON line on stdout at the end. --front: the game
// runs with its own screens around the match (the pause among them); --pause TICK: the player
// presses P in that tick, for three ticks; --frames: the tick of every frame, a line each.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "front/front.h"
#include "match/actions.h"
#include "net/session.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Peer {
  bool networked = true;
  long escTick = -1;
  bool wander = false;
  long tamperTick = -1;
  bool stats = false;
  bool frames = false;
  std::vector<long> pauseTicks;
  net::Session* session = nullptr;
  Clock::time_point started = Clock::now();
  long ticks = 0;
  long playedTick = 0;  // the newest tick told as played
};

Peer peer;

constexpr const char* PROGRAM = "net_peer";

void hold(int code, bool down) {
  headless::setKey(code, down);
}

// The player's hands, before the tick's inputs are read.
void playerHook(void*, long tick) {
  peer.ticks = tick;
  if (peer.wander) {
    const long phase = tick % 90;
    hold(KEY_LEFT, phase < 30);
    hold(KEY_UP, phase < 30 || (phase >= 45 && phase < 75));
    hold(KEY_CTRL, phase >= 30 && phase < 45);
    hold(KEY_RIGHT, phase >= 45 && phase < 75);
    hold(KEY_DOWN, phase >= 75);
  }
  if (tick == peer.escTick) hold(KEY_ESC, true);
  bool pausing = false;
  for (const long at : peer.pauseTicks) pausing = pausing || (tick >= at && tick < at + 3);
  hold(KEY_P, pausing);
}

// The ticks are told as both machines agree on them, which over the network is a few ticks after
// they are played: a frame is printed with the tick it was played in.
void playedHook(void*, long tick, const TickInput&) {
  peer.playedTick = tick;
}

void frameHook(void*, const MatchState&, const StepResult&, int) {
  if (peer.frames) std::printf("%ld\n", peer.playedTick);
}

// After the session's exchange: a move the other machine never hears of.
void tamperHook(void*, long tick, TickInput& input) {
  if (tick == peer.tamperTick) input.tanks[COLOUR_GREEN].turnLeft = true;
}

int programEnded(int code) {
  if (!peer.stats) return code;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpuMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                       usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  const double wallMs =
      std::chrono::duration<double, std::milli>(Clock::now() - peer.started).count();
  net::SessionStats stats;
  if (peer.session != nullptr) stats = net::sessionStats(peer.session);
  std::printf(
      "{\"exit\":%d,\"ticks\":%ld,\"delay\":%d,\"late\":%u,\"waitedMs\":%.3f,"
      "\"inputDelayMs\":%.3f,\"sent\":%llu,\"received\":%llu,\"dropped\":%u,\"cpuMs\":%.3f,"
      "\"wallMs\":%.3f,\"restepped\":%u,\"longestCorrection\":%u,\"rttMs\":%.1f}\n",
      code, peer.ticks, stats.delay, stats.lateTicks, stats.waitedMs, stats.inputDelayMs,
      static_cast<unsigned long long>(stats.bytesSent),
      static_cast<unsigned long long>(stats.bytesReceived), stats.packetsDropped, cpuMs, wallMs,
      stats.ticksStepped, stats.longestCorrection, stats.roundTripMs);
  std::fflush(stdout);
  return code;
}

const DriverWatch WATCH = {nullptr, playerHook, tamperHook, playedHook,
                           nullptr, frameHook,  nullptr};
RunSetup setup;
FrontRun front;

int play() {
  const int status = programEnded(exitStatusOf(runMatches(setup)));
  // The meeting and the path across the internet run threads of their own, which end with it.
  net::closeSession(setup.session);
  return status;
}

bool readDelivery(const char* name, net::Delivery& delivery) {
  if (std::strcmp(name, "unsequenced") == 0) {
    delivery = net::Delivery::UNSEQUENCED;
  } else if (std::strcmp(name, "sequenced") == 0) {
    delivery = net::Delivery::SEQUENCED;
  } else if (std::strcmp(name, "reliable") == 0) {
    delivery = net::Delivery::RELIABLE;
  } else {
    return false;
  }
  return true;
}

Peer& peerOf(void* target) {
  return *static_cast<Peer*>(target);
}

bool takeAlone(void* target, const char*, char*) {
  peerOf(target).networked = false;
  return true;
}

bool takeRealClock(void*, const char*, char*) {
  headless::useRealClock(true);
  return true;
}

bool takeNumber(const char* value, long& into, char* problem) {
  char* end = nullptr;
  into = std::strtol(value, &end, 10);
  if (value[0] == '\0' || *end != '\0') {
    std::snprintf(problem, PROBLEM_SIZE, "a tick is a number, not '%s'", value);
    return false;
  }
  return true;
}

bool takeTicks(void* target, const char* value, char* problem) {
  return takeNumber(value, peerOf(target).escTick, problem);
}

bool takeTamper(void* target, const char* value, char* problem) {
  return takeNumber(value, peerOf(target).tamperTick, problem);
}

bool takeWander(void* target, const char*, char*) {
  peerOf(target).wander = true;
  return true;
}

bool takeStats(void* target, const char*, char*) {
  peerOf(target).stats = true;
  return true;
}

bool takeFront(void*, const char*, char*) {
  setup.front = &front;
  return true;
}

bool takePause(void* target, const char* value, char* problem) {
  long tick = 0;
  if (!takeNumber(value, tick, problem)) return false;
  peerOf(target).pauseTicks.push_back(tick);
  return true;
}

bool takeFrames(void* target, const char*, char*) {
  peerOf(target).frames = true;
  return true;
}

// The session's options are the game's, filled by the game's --host and --join.
GameOptions game;

bool takeIdentity(void*, const char* version, const char* protocol, char*) {
  game.session.identity = net::makeIdentity(static_cast<uint16_t>(std::atoi(protocol)), version);
  return true;
}

bool takeDelivery(void*, const char* value, char* problem) {
  if (readDelivery(value, game.session.delivery)) return true;
  std::snprintf(problem, PROBLEM_SIZE, "--delivery takes unsequenced, sequenced or reliable");
  return false;
}

constexpr Option PEER_OPTIONS[] = {
    {"--alone", nullptr, "plays without the network", takeAlone},
    {"--real-clock", nullptr, "paces the game by the real clock", takeRealClock},
    {"--ticks", "N", "the player presses ESC at tick N", takeTicks},
    {"--wander", nullptr, "the player turns, drives and fires in a cycle", takeWander},
    {"--identity", "VERSION", "says hello as this version and protocol", nullptr, false, "PROTOCOL",
     takeIdentity},
    {"--delivery", "KIND", "how the tick packets travel", takeDelivery},
    {"--tamper", "TICK", "turns green left in that tick, unheard of", takeTamper},
    {"--stats", nullptr, "one JSON line on stdout at the end", takeStats},
    {"--front", nullptr, "the game's own screens around the match", takeFront},
    {"--pause", "TICK", "the player presses P in that tick", takePause},
    {"--frames", nullptr, "the tick of every frame on stdout", takeFrames},
};

}  // namespace

int main(int argc, char** argv) {
  game.session.programName = PROGRAM;
  const OptionGroup groups[] = {
      {PEER_OPTIONS, &peer}, {gameOptions(), &game}, {meetingOptions(), &game}};
  char problem[PROBLEM_SIZE] = {};
  size_t operands = 0;
  const bool read = readOptions(argc, argv, groups, {}, operands, problem);
  if (read && !game.network && peer.networked) {
    std::snprintf(problem, PROBLEM_SIZE, "--host, --join or --alone");
  }
  if (!read || (!game.network && peer.networked) || (game.network && !peer.networked)) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, problem);
    printUsage(stderr, PROGRAM, groups, "", "A headless game for the network's tests.");
    return USAGE_ERROR;
  }
  static Computers computers;
  if (!buildRun(game, computers, setup)) return net::EXIT_NO_GAME;
  peer.session = setup.session;
  setup.watch = &WATCH;
  return runProgram(play);
}
