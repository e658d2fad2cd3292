// net_peer: a headless game over the network, or alone, whose player plays a fixed pattern of
// keys. For the network tests (a game of another version, a game whose rules differ) and the
// network benchmark (a game on the real clock that reports what its session saw).
//
//   net_peer (--host PORT | --join HOST[:PORT] | --alone) [--real-clock] [--ticks N] [--wander]
//            [--identity VERSION PROTOCOL] [--delivery unsequenced|sequenced|reliable]
//            [--tamper TICK] [--stats]
//
// --ticks N: the player presses ESC at tick N. --wander: the player turns, drives and fires in a
// cycle of 90 ticks. --tamper TICK: this game alone turns green left in that tick, as a game with
// other rules would go its own way. --stats: one JSON line on stdout at the end.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "match/game.h"
#include "net/address.h"
#include "net/session.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Peer {
  bool networked = true;
  long escTick = -1;
  bool wander = false;
  long tamperTick = -1;
  bool stats = false;
  net::Session* session = nullptr;
  FrameObserver observer{};
  Clock::time_point started = Clock::now();
  long ticks = 0;
};

Peer peer;

constexpr const char* USAGE =
    "usage: net_peer (--host PORT | --join HOST[:PORT] | --alone) [--real-clock] [--ticks N]\n"
    "                [--wander] [--identity VERSION PROTOCOL] [--delivery KIND] [--tamper TICK]\n"
    "                [--stats]";

void hold(int code, bool down) {
  headless::setKey(code, down);
}

// The player's hands: ahead of the session's hook, so that it samples them in the same tick.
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
}

// After the session's hook: a move the other machine never hears of.
void tamperHook(void*, long tick) {
  if (tick == peer.tamperTick) platform::setCodeForNextTick(GREEN_KEYS.turnLeft, true);
}

void programEnded(int code) {
  if (!peer.stats) return;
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
      "\"wallMs\":%.3f}\n",
      code, peer.ticks, stats.delay, stats.lateTicks, stats.waitedMs, stats.inputDelayMs,
      static_cast<unsigned long long>(stats.bytesSent),
      static_cast<unsigned long long>(stats.bytesReceived), stats.packetsDropped, cpuMs, wallMs);
  std::fflush(stdout);
}

int play() {
  return runGame(peer.networked ? &peer.observer : nullptr);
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

int usageError() {
  std::fprintf(stderr, "%s\n", USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  net::SessionOptions options;
  options.programName = "net_peer";
  bool roleGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--host" && more) {
      options.role = net::Role::HOST;
      if (!net::parsePort(argv[++i], true, options.port)) return usageError();
      roleGiven = true;
    } else if (arg == "--join" && more) {
      net::JoinTarget target;
      if (!net::parseJoinTarget(argv[++i], target)) return usageError();
      options.role = net::Role::JOIN;
      options.hostName = target.host;
      options.port = target.port;
      roleGiven = true;
    } else if (arg == "--alone") {
      peer.networked = false;
      roleGiven = true;
    } else if (arg == "--real-clock") {
      headless::useRealClock(true);
    } else if (arg == "--ticks" && more) {
      peer.escTick = std::atol(argv[++i]);
    } else if (arg == "--wander") {
      peer.wander = true;
    } else if (arg == "--identity" && i + 2 < argc) {
      options.identity =
          net::makeIdentity(static_cast<uint16_t>(std::atoi(argv[i + 2])), argv[i + 1]);
      i += 2;
    } else if (arg == "--delivery" && more) {
      if (!readDelivery(argv[++i], options.delivery)) return usageError();
    } else if (arg == "--tamper" && more) {
      peer.tamperTick = std::atol(argv[++i]);
    } else if (arg == "--stats") {
      peer.stats = true;
    } else {
      return usageError();
    }
  }
  if (!roleGiven) return usageError();
  headless::setEndHook(programEnded);
  platform::addTickHook(playerHook, nullptr);
  if (peer.networked) {
    peer.session = net::startSession(options);
    if (peer.session == nullptr) return net::EXIT_NO_GAME;
    peer.observer = net::sessionObserver(peer.session, nullptr);
    platform::addTickHook(tamperHook, nullptr);
  }
  return runProgram(play);
}
