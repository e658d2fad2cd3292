#include "net/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "net/lockstep.h"
#include "net/state_hash.h"
#include "platform/console.h"

namespace net {

#ifndef OKLOPNIK_GAME_VERSION
#define OKLOPNIK_GAME_VERSION "unknown"
#endif
const char* const GAME_VERSION = OKLOPNIK_GAME_VERSION;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The joining side gives up on a host that does not answer after this long: the player hears of
// it within five seconds.
constexpr milliseconds CONNECT_LIMIT{4500};
// A connection that says nothing of itself for this long is not a player.
constexpr milliseconds HELLO_LIMIT{3000};
// Nothing from the other machine for this long: it is gone.
constexpr milliseconds SILENCE_LIMIT{3000};
// While waiting for the other machine, our own packet goes again this often, so that a lost one
// costs at most this much.
constexpr milliseconds RESEND_INTERVAL{15};
// At the end (ESC, two games that differ) the other machine is given this long to get what it
// needs from us to end the same way.
constexpr milliseconds LINGER_LIMIT{1000};
// The round trip is measured with this many pings, each given up after PING_PATIENCE.
constexpr int PINGS = 8;
constexpr milliseconds PING_PATIENCE{250};
constexpr milliseconds MEASURE_LIMIT{2000};
// The frame's own work and the pause's granularity, on top of the measured half round trip.
constexpr double DELAY_MARGIN_MS = 2.0;
// A wait shorter than this does not make a frame late.
constexpr double LATE_MS = 1.0;
// A wait this long is worth telling the player about.
constexpr double TELL_LATE_MS = 500.0;
constexpr double TICK_MS = FRAME_BUDGET_MS;
constexpr int POLL_MS = 5;

constexpr int MAX_PENDING = 4;

// A connection that has not said hello yet.
struct Pending {
  LinkPeer* peer = nullptr;
  Clock::time_point since;
};

}  // namespace

struct Session {
  SessionOptions options;
  Link* link = nullptr;
  LinkPeer* peer = nullptr;
  Pending pending[MAX_PENDING];
  Lockstep lockstep;
  bool remoteGone = false;
  Clock::time_point lastHeard;
  Clock::time_point lastSent;
  std::string peerName;
  // Told of what the session does and says; while it connects, true when the local player left.
  SessionWatch watch = nullptr;
  void* watchContext = nullptr;
  uint32_t lateTicks = 0;
  double waitedMs = 0.0;
  // When each tick's local inputs were sampled, to time how long they took to be played.
  Clock::time_point sampledAt[HISTORY];
  double delayedMs = 0.0;
  uint32_t delayedTicks = 0;
  uint64_t bytesSent = 0;  // as the link counted them when it closed
  uint64_t bytesReceived = 0;
};

namespace {

void say(const Session& session, const char* text) {
  // Room for the program's name beside the longest text said here.
  char line[640];
  std::snprintf(line, sizeof line, "%s: %s\n", session.options.programName, text);
  platform::consoleWrite(line);
}

bool tell(Session& session, const SessionNews& news) {
  return session.watch != nullptr && session.watch(session.watchContext, news);
}

// Says text on stderr and tells the watch of it as news of that kind.
void sayAndTell(Session& session, SessionNews::Kind kind, const char* text) {
  say(session, text);
  SessionNews news;
  news.kind = kind;
  news.said = text;
  tell(session, news);
}

void send(Session& session, const Packet& packet, bool control) {
  uint8_t bytes[MAX_PACKET_SIZE];
  const size_t size = writePacket(packet, bytes, sizeof bytes);
  if (size == 0) return;
  if (control) {
    sendControl(session.link, session.peer, bytes, size);
  } else {
    sendTicks(session.link, session.peer, bytes, size);
  }
}

void sendTicksNow(Session& session) {
  Packet packet;
  packet.kind = PacketKind::TICKS;
  packet.ticks = ticksToSend(session.lockstep);
  send(session, packet, false);
  session.lastSent = Clock::now();
}

void closeSessionLink(Session& session) {
  if (session.link == nullptr) return;
  session.bytesSent = bytesSent(session.link);
  session.bytesReceived = bytesReceived(session.link);
  closeLink(session.link);
  session.link = nullptr;
  session.peer = nullptr;
}

SessionEnd fail(Session& session, SessionEnd end, SessionNews::Kind kind, const char* text) {
  sayAndTell(session, kind, text);
  closeSessionLink(session);
  return end;
}

// --- Inputs as the packets carry them

uint8_t bitsOf(const TankInputs& tank) {
  uint8_t bits = 0;
  if (tank.turnLeft) bits |= INPUT_LEFT;
  if (tank.turnRight) bits |= INPUT_RIGHT;
  if (tank.accelerate) bits |= INPUT_ACCELERATE;
  if (tank.brake) bits |= INPUT_BRAKE;
  if (tank.fire) bits |= INPUT_FIRE;
  return bits;
}

TankInputs tankOf(uint8_t bits) {
  return {(bits & INPUT_LEFT) != 0, (bits & INPUT_RIGHT) != 0, (bits & INPUT_ACCELERATE) != 0,
          (bits & INPUT_BRAKE) != 0, (bits & INPUT_FIRE) != 0};
}

// --- The handshake

bool sameIdentity(const Identity& a, const Identity& b) {
  return a.protocol == b.protocol && std::strcmp(a.version, b.version) == 0;
}

// Gives the other machine a moment to get our last reliable packet before we go.
void settle(Session& session, milliseconds time) {
  const Clock::time_point until = Clock::now() + time;
  while (Clock::now() < until) {
    const LinkEvent event = nextEvent(session.link, POLL_MS);
    if (event.kind == LinkEvent::GONE && event.peer == session.peer) return;
  }
}

SessionEnd refuseIdentity(Session& session, const Identity& theirs) {
  char text[256];
  std::snprintf(text, sizeof text,
                "this game is version %s (protocol %u), the other is version %s (protocol %u): "
                "both must be the same to play",
                session.options.identity.version, unsigned{session.options.identity.protocol},
                theirs.version, unsigned{theirs.protocol});
  sayAndTell(session, SessionNews::OTHER_VERSION, text);
  settle(session, milliseconds(500));
  closeSessionLink(session);
  return SessionEnd::NO_GAME;
}

// The player left while we waited: the game ends before its first tick, as on ESC. The watch hears
// what we wait for.
bool leftWhileWaiting(Session& session, SessionNews::Kind waiting) {
  SessionNews news;
  news.kind = waiting;
  if (waiting == SessionNews::WAITING) news.port = listeningPort(session.link);
  if (!tell(session, news)) return false;
  closeSessionLink(session);
  return true;
}

int chooseDelay(const double* rtts, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += rtts[i];
  const double mean = sum / count;
  double spread = 0.0;
  for (int i = 0; i < count; ++i) spread += (rtts[i] - mean) * (rtts[i] - mean);
  const double deviation = std::sqrt(spread / count);
  // Half the round trip, with two of its deviations of jitter.
  const double needMs = (mean + 2.0 * deviation) / 2.0 + DELAY_MARGIN_MS;
  return std::clamp(static_cast<int>(std::ceil(needMs / TICK_MS)), MIN_INPUT_DELAY,
                    MAX_INPUT_DELAY);
}

// The host's round trips to the player, over the same channel the ticks take; the input delay
// they call for, or 0 when the player went or never answered.
int measureDelay(Session& session) {
  double rtts[PINGS];
  int count = 0;
  const Clock::time_point limit = Clock::now() + MEASURE_LIMIT;
  uint8_t sequence = 0;
  while (count < PINGS && Clock::now() < limit) {
    ++sequence;
    Packet ping;
    ping.kind = PacketKind::PING;
    ping.sequence = sequence;
    const Clock::time_point sent = Clock::now();
    send(session, ping, false);
    while (Clock::now() - sent < PING_PATIENCE) {
      const LinkEvent event = nextEvent(session.link, POLL_MS);
      if (event.peer != session.peer) {
        if (event.kind == LinkEvent::CONNECTED) dropPeer(session.link, event.peer);
        continue;
      }
      if (event.kind == LinkEvent::GONE) return 0;
      Packet pong;
      if (event.kind == LinkEvent::DATA && readPacket(event.data, event.size, pong) &&
          pong.kind == PacketKind::PONG && pong.sequence == sequence) {
        rtts[count++] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        break;
      }
    }
  }
  return count == 0 ? 0 : chooseDelay(rtts, count);
}

void forgetPending(Session& session, LinkPeer* peer) {
  for (Pending& pending : session.pending) {
    if (pending.peer == peer) pending = Pending{};
  }
}

// Waits on the host's port until a player says hello in our language. LEFT when the local player
// left, NO_GAME when the player is of another version, NONE when one said hello.
SessionEnd waitForHello(Session& session) {
  for (;;) {
    if (leftWhileWaiting(session, SessionNews::WAITING)) return SessionEnd::LEFT;
    const Clock::time_point now = Clock::now();
    for (Pending& pending : session.pending) {
      if (pending.peer != nullptr && now - pending.since > HELLO_LIMIT) {
        dropPeer(session.link, pending.peer);
        pending = Pending{};
      }
    }
    const LinkEvent event = nextEvent(session.link, POLL_MS);
    if (event.kind == LinkEvent::CONNECTED) {
      Pending* free = std::find_if(std::begin(session.pending), std::end(session.pending),
                                   [](const Pending& p) { return p.peer == nullptr; });
      if (free == std::end(session.pending)) {
        dropPeer(session.link, event.peer);
      } else {
        *free = {event.peer, now};
      }
    } else if (event.kind == LinkEvent::GONE) {
      forgetPending(session, event.peer);
    } else if (event.kind == LinkEvent::DATA) {
      Packet hello;
      if (!readPacket(event.data, event.size, hello) || hello.kind != PacketKind::HELLO) {
        // Not one of us: whoever it is, it is not a player.
        dropPeer(session.link, event.peer);
        forgetPending(session, event.peer);
        continue;
      }
      session.peer = event.peer;
      forgetPending(session, event.peer);
      Packet welcome;
      welcome.kind = PacketKind::WELCOME;
      welcome.identity = session.options.identity;
      send(session, welcome, true);
      if (!sameIdentity(hello.identity, session.options.identity)) {
        return refuseIdentity(session, hello.identity);
      }
      break;
    }
  }
  for (Pending& pending : session.pending) {
    if (pending.peer != nullptr) dropPeer(session.link, pending.peer);
    pending = Pending{};
  }
  return SessionEnd::NONE;
}

// Waits for a player, measures the round trip and tells the player the input delay. A player who
// goes before that, or never answers, was none: the host waits on.
SessionEnd hostConnect(Session& session, uint32_t tick) {
  for (;;) {
    if (const SessionEnd end = waitForHello(session); end != SessionEnd::NONE) return end;
    hearOnly(session.link, session.peer);
    if (leftWhileWaiting(session, SessionNews::CONNECTING)) return SessionEnd::LEFT;
    const int delay = measureDelay(session);
    if (delay > 0) {
      Packet start;
      start.kind = PacketKind::START;
      start.startTick = tick;
      start.delay = static_cast<uint8_t>(delay);
      send(session, start, true);
      startLockstep(session.lockstep, tick, delay);
      return SessionEnd::NONE;
    }
    dropPeer(session.link, session.peer);
    session.peer = nullptr;
    hearEveryone(session.link);
  }
}

SessionEnd unreachable(Session& session, const char* why) {
  char text[512];
  std::snprintf(text, sizeof text, "cannot reach %s port %u: %s", session.options.hostName.c_str(),
                unsigned{session.options.port}, why);
  return fail(session, SessionEnd::NO_GAME, SessionNews::UNREACHABLE, text);
}

// Connects to the host, says hello, answers its pings and takes the input delay it chose.
SessionEnd joinConnect(Session& session, uint32_t tick) {
  const Clock::time_point limit = Clock::now() + CONNECT_LIMIT;
  bool connected = false;
  bool welcomed = false;
  for (;;) {
    if (leftWhileWaiting(session, SessionNews::CONNECTING)) return SessionEnd::LEFT;
    if (Clock::now() >= limit) {
      return unreachable(session,
                         connected ? "it did not answer as a game" : "no game answers there");
    }
    const LinkEvent event = nextEvent(session.link, POLL_MS);
    if (event.kind == LinkEvent::CONNECTED && !connected) {
      connected = true;
      session.peer = event.peer;
      Packet hello;
      hello.kind = PacketKind::HELLO;
      hello.identity = session.options.identity;
      send(session, hello, true);
    } else if (event.kind == LinkEvent::GONE) {
      return unreachable(session, "the game there refused");
    } else if (event.kind == LinkEvent::DATA && connected) {
      Packet packet;
      if (!readPacket(event.data, event.size, packet)) continue;
      if (packet.kind == PacketKind::WELCOME) {
        if (!sameIdentity(packet.identity, session.options.identity)) {
          return refuseIdentity(session, packet.identity);
        }
        welcomed = true;
      } else if (packet.kind == PacketKind::PING && welcomed) {
        Packet pong;
        pong.kind = PacketKind::PONG;
        pong.sequence = packet.sequence;
        send(session, pong, false);
      } else if (packet.kind == PacketKind::START && welcomed) {
        if (packet.startTick != tick) {
          return unreachable(session, "the game there started at another tick");
        }
        startLockstep(session.lockstep, packet.startTick, packet.delay);
        return SessionEnd::NONE;
      }
    }
  }
}

// --- Playing

// Takes in whatever came from the other machine.
void handle(Session& session, const LinkEvent& event) {
  if (event.kind == LinkEvent::CONNECTED && event.peer != session.peer) {
    dropPeer(session.link, event.peer);
    return;
  }
  if (event.peer != session.peer) return;
  if (event.kind == LinkEvent::GONE) {
    session.remoteGone = true;
    session.peer = nullptr;
    return;
  }
  Packet packet;
  if (event.kind != LinkEvent::DATA || !readPacket(event.data, event.size, packet)) {
    if (event.kind == LinkEvent::DATA) ++session.lockstep.packetsDropped;
    return;
  }
  if (packet.kind != PacketKind::TICKS) return;  // a late copy of the handshake
  if (acceptTicks(session.lockstep, packet.ticks)) session.lastHeard = Clock::now();
}

void drain(Session& session, int timeoutMs) {
  LinkEvent event = nextEvent(session.link, timeoutMs);
  while (event.kind != LinkEvent::NONE) {
    handle(session, event);
    if (session.remoteGone) return;
    event = nextEvent(session.link, 0);
  }
}

SessionEnd differ(Session& session) {
  char text[96];
  std::snprintf(text, sizeof text, "the two games differ at frame %u",
                static_cast<unsigned>(session.lockstep.mismatchFrame));
  say(session, text);
  SessionNews news;
  news.kind = SessionNews::GAMES_DIFFER;
  news.frame = session.lockstep.mismatchFrame;
  news.said = text;
  tell(session, news);
  // The other machine finds it from our hash of that frame: make sure it has it.
  const Clock::time_point until = Clock::now() + LINGER_LIMIT;
  while (!session.remoteGone && session.lockstep.hashAcked < session.lockstep.mismatchFrame &&
         Clock::now() < until) {
    if (Clock::now() - session.lastSent >= RESEND_INTERVAL) sendTicksNow(session);
    drain(session, POLL_MS);
  }
  closeSessionLink(session);
  return SessionEnd::GAMES_DIFFER;
}

bool silent(const Session& session) {
  return session.remoteGone || Clock::now() - session.lastHeard >= SILENCE_LIMIT;
}

SessionEnd waitForInputs(Session& session, uint32_t tick, uint8_t& local, uint8_t& remote) {
  const Clock::time_point from = Clock::now();
  while (!inputsOfTick(session.lockstep, tick, local, remote)) {
    if (session.lockstep.mismatchFrame != 0) return differ(session);
    if (silent(session)) {
      return fail(session, SessionEnd::OTHER_LEFT, SessionNews::OTHER_LEFT,
                  "the other player left");
    }
    const Clock::time_point now = Clock::now();
    if (const double waited = std::chrono::duration<double, std::milli>(now - from).count();
        waited >= TELL_LATE_MS) {
      SessionNews news;
      news.kind = SessionNews::LATE;
      news.lateMs = waited;
      tell(session, news);
    }
    if (now - session.lastSent >= RESEND_INTERVAL) sendTicksNow(session);
    // Asleep until a datagram comes or our packet is due again.
    const auto untilResend =
        std::chrono::duration_cast<milliseconds>(session.lastSent + RESEND_INTERVAL - Clock::now());
    drain(session, std::max<int>(1, static_cast<int>(untilResend.count())));
  }
  const double waited = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  session.waitedMs += waited;
  if (waited >= LATE_MS) ++session.lateTicks;
  return SessionEnd::NONE;
}

// ESC in this tick ends both games in it: the other machine must have all our inputs up to it.
void lingerForTheEnd(Session& session, uint32_t tick) {
  const Clock::time_point until = Clock::now() + LINGER_LIMIT;
  while (!session.remoteGone && session.lockstep.localAcked < tick && Clock::now() < until) {
    if (Clock::now() - session.lastSent >= RESEND_INTERVAL) sendTicksNow(session);
    drain(session, POLL_MS);
  }
  closeSessionLink(session);
}

void announce(Session& session) {
  session.peerName = peerName(session.link, session.peer);
  const int delay = session.lockstep.delay;
  char text[256];
  std::snprintf(text, sizeof text, "playing %s against %s, input delay %d %s (%d ms)",
                colourName(sessionColour(session)), session.peerName.c_str(), delay,
                delay == 1 ? "tick" : "ticks", delay * FRAME_BUDGET_MS);
  say(session, text);
  SessionNews news;
  news.kind = SessionNews::PLAYING;
  news.delay = delay;
  news.peer = session.peerName.c_str();
  news.said = text;
  tell(session, news);
}

}  // namespace

Session* startSession(const SessionOptions& options) {
  Session* session = new Session;
  session->options = options;
  std::string error;
  if (options.role == Role::HOST) {
    session->link = listenOn(options.port, options.delivery, error);
  } else {
    session->link = connectTo(options.hostName, options.port, options.delivery, error);
  }
  if (session->link == nullptr) {
    say(*session, error.c_str());
    delete session;
    return nullptr;
  }
  if (options.role == Role::HOST) {
    char text[128];
    std::snprintf(text, sizeof text, "waiting for the other player on port %u (ESC leaves)",
                  unsigned{listeningPort(session->link)});
    say(*session, text);
  }
  return session;
}

TankColour sessionColour(const Session& session) {
  return session.options.role == Role::HOST ? COLOUR_GREEN : COLOUR_BLUE;
}

SessionEnd connectSession(Session& session, uint32_t startTick, SessionWatch watch, void* context) {
  session.watch = watch;
  session.watchContext = context;
  const SessionEnd end = session.options.role == Role::HOST ? hostConnect(session, startTick)
                                                            : joinConnect(session, startTick);
  if (end != SessionEnd::NONE) return end;
  session.lastHeard = Clock::now();
  announce(session);
  return SessionEnd::NONE;
}

SessionEnd exchangeTick(Session& session, uint32_t tick, const TickInput& local, TickInput& input) {
  input = local;
  if (session.link == nullptr) return SessionEnd::OTHER_LEFT;
  const TankColour own = sessionColour(session);
  uint8_t sampled = bitsOf(local.tanks[own]);
  if (local.esc) sampled |= INPUT_ESC;
  if (local.space) sampled |= INPUT_SPACE;
  if (local.pause) sampled |= INPUT_PAUSE;
  session.sampledAt[session.lockstep.localNext % HISTORY] = Clock::now();
  addLocalInput(session.lockstep, sampled);
  drain(session, 0);
  if (session.lockstep.mismatchFrame != 0) return differ(session);
  if (!session.remoteGone) sendTicksNow(session);
  uint8_t mine = 0;
  uint8_t theirs = 0;
  if (const SessionEnd end = waitForInputs(session, tick, mine, theirs); end != SessionEnd::NONE) {
    return end;
  }
  if (tick >= session.lockstep.startTick + static_cast<uint32_t>(session.lockstep.delay)) {
    session.delayedMs +=
        std::chrono::duration<double, std::milli>(Clock::now() - session.sampledAt[tick % HISTORY])
            .count();
    ++session.delayedTicks;
  }
  input.tanks[own] = tankOf(mine);
  input.tanks[otherColour(own)] = tankOf(theirs);
  const uint8_t both = mine | theirs;
  input.esc = (both & INPUT_ESC) != 0;
  input.space = (both & INPUT_SPACE) != 0;
  input.pause = (both & INPUT_PAUSE) != 0;
  input.pauseOf[own] = (mine & INPUT_PAUSE) != 0;
  input.pauseOf[otherColour(own)] = (theirs & INPUT_PAUSE) != 0;
  if (input.esc) lingerForTheEnd(session, tick);
  return SessionEnd::NONE;
}

void hashState(Session& session, const MatchState& state, uint32_t tick) {
  addLocalHash(session.lockstep, hashMatch(state, tick));
}

void closeSession(Session* session) {
  if (session == nullptr) return;
  closeSessionLink(*session);
  delete session;
}

SessionStats sessionStats(const Session* session) {
  SessionStats stats;
  stats.playing = session->lockstep.started;
  stats.delay = session->lockstep.delay;
  stats.lateTicks = session->lateTicks;
  stats.waitedMs = session->waitedMs;
  stats.inputDelayMs = session->delayedTicks > 0 ? session->delayedMs / session->delayedTicks : 0.0;
  stats.bytesSent = session->link != nullptr ? bytesSent(session->link) : session->bytesSent;
  stats.bytesReceived =
      session->link != nullptr ? bytesReceived(session->link) : session->bytesReceived;
  stats.packetsDropped = session->lockstep.packetsDropped;
  return stats;
}

}  // namespace net
