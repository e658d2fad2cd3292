#include "net/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "net/lockstep.h"
#include "net/prediction.h"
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
// Once a host answered, the handshake may take this much longer: on a lossy line its reliable
// packets go again and again, and the round trip is measured up to a second a ping.
constexpr milliseconds HANDSHAKE_LIMIT{9000};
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
constexpr int PINGS = 5;
constexpr milliseconds PING_PATIENCE{1100};
constexpr milliseconds MEASURE_LIMIT{6000};
// Beyond this round trip a game is refused: the other player's moves would come half a second
// late, far past what the prediction covers, and most ticks would wait.
constexpr double LONGEST_ROUND_TRIP_MS = 1000.0;
// A wait shorter than this does not make a frame late.
constexpr double LATE_MS = 1.0;
// A wait this long is worth telling the player about.
constexpr double TELL_LATE_MS = 500.0;
constexpr double TICK_MS = FRAME_BUDGET_MS;
constexpr int POLL_MS = 5;

constexpr int MAX_PENDING = 4;

// The lockstep's books count ticks from 1, so that "everything up to tick t" can say "nothing" as
// t = 0: the driver's tick t is the books' t + 1.
uint32_t booksTick(uint32_t tick) {
  return tick + 1;
}

// A connection that has not said hello yet.
struct Pending {
  LinkPeer* peer = nullptr;
  Clock::time_point since;
};

}  // namespace

struct Session {
  SessionOptions options;
  Prediction prediction;
  bool predicting = false;
  // The tick being prepared: this machine's part, the other's, and whether that is a guess.
  MachineInputs own{};
  MachineInputs remote{};
  bool guessed = false;
  // Ticks confirmed and not yet taken by the driver, oldest first.
  ConfirmedTick confirmed[PREDICTION_RING];
  uint32_t confirmedFirst = 0;
  uint32_t confirmedCount = 0;
  // What the last correction stepped again, for the sound.
  Restepped restepped[PREDICTION_RING];
  int resteppedCount = 0;
  uint32_t corrections = 0;  // ticks stepped again, in all
  uint32_t longestCorrection = 0;
  // The round trip as measured while connecting and followed during play, in milliseconds.
  double roundTripMs = 0.0;
  uint8_t pingSequence = 0;
  Clock::time_point pingSent;
  bool pingOut = false;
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
  // Across the internet by a code: the meeting where the two swap their descriptions, and the
  // ICE path that ENet then plays over.
  std::string code;
  Meeting* meeting = nullptr;
  IceLink* ice = nullptr;
  bool described = false;   // our description is said at the meeting
  bool heard = false;       // the other's is taken
  bool pathFailed = false;  // the host said so; it waits on for a player by address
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

// The meeting and the ICE path, looked at between waits: our description goes to the meeting once
// the path has gathered its addresses, the other's goes to the path once it comes, and the host's
// path hands what comes across to its own ENet. NO_GAME when the meeting point cannot be reached
// or nobody waits under the code, and, for the joiner, when no path opens.
SessionEnd followTheMeeting(Session& session) {
  if (session.meeting == nullptr || session.pathFailed) return SessionEnd::NONE;
  const bool host = session.options.role == Role::HOST;
  const IceStatus path = iceStatus(*session.ice);
  if (!session.described && path.kind != IceStatus::GATHERING && path.kind != IceStatus::FAILED) {
    meetingSay(*session.meeting, iceLocalDescription(*session.ice));
    session.described = true;
  }
  if (!session.heard) {
    std::string description;
    std::string problem;
    switch (meetingHear(*session.meeting, description, problem)) {
      case MeetNews::NOTHING:
        break;
      case MeetNews::HEARD:
        session.heard = true;
        if (!iceTakeRemote(*session.ice, description)) {
          return fail(session, SessionEnd::NO_GAME, SessionNews::UNREACHABLE,
                      "the other game's addresses cannot be read");
        }
        if (host) iceDeliverTo(*session.ice, listeningPort(session.link));
        break;
      case MeetNews::NOBODY_THERE:
      case MeetNews::FAILED:
        return fail(session, SessionEnd::NO_GAME, SessionNews::UNREACHABLE, problem.c_str());
    }
  }
  if (path.kind == IceStatus::FAILED) {
    if (!host) {
      return fail(session, SessionEnd::NO_GAME, SessionNews::UNREACHABLE, path.problem.c_str());
    }
    say(session, path.problem.c_str());
    session.pathFailed = true;
  }
  return SessionEnd::NONE;
}

// Whether the peer is the one the ICE path brings: its datagrams come from the path's loopback
// socket.
bool cameAcrossThePath(const Session& session, LinkPeer* peer) {
  return session.ice != nullptr && peer != nullptr &&
         peerName(session.link, peer) == "127.0.0.1:" + std::to_string(iceLocalPort(*session.ice));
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

// Gives a peer a moment to get our last reliable packet before we go or let it go.
void settleWith(Session& session, LinkPeer* peer, milliseconds time) {
  const Clock::time_point until = Clock::now() + time;
  while (Clock::now() < until) {
    const LinkEvent event = nextEvent(session.link, POLL_MS);
    if (event.kind == LinkEvent::GONE && event.peer == peer) return;
  }
}

void settle(Session& session, milliseconds time) {
  settleWith(session, session.peer, time);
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
  if (waiting == SessionNews::WAITING) {
    news.port = listeningPort(session.link);
    news.code = session.code.c_str();
  }
  if (!tell(session, news)) return false;
  closeSessionLink(session);
  return true;
}

// The host's round trips to the player, over the same channel the ticks take: their mean in
// milliseconds, or a negative number when the player went or never answered.
double measureRoundTrip(Session& session) {
  double sum = 0.0;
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
      if (event.kind == LinkEvent::GONE) return -1.0;
      Packet pong;
      if (event.kind == LinkEvent::DATA && readPacket(event.data, event.size, pong) &&
          pong.kind == PacketKind::PONG && pong.sequence == sequence) {
        sum += std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        ++count;
        break;
      }
    }
  }
  return count == 0 ? -1.0 : sum / count;
}

// Tells the peer why it cannot play here and lets it go; the host waits on.
void refusePeer(Session& session, LinkPeer* peer, Refusal why, double roundTripMs) {
  Packet refuse;
  refuse.kind = PacketKind::REFUSE;
  refuse.refusal = why;
  refuse.roundTripMs = static_cast<uint16_t>(std::clamp(roundTripMs, 0.0, 65535.0));
  uint8_t bytes[MAX_PACKET_SIZE];
  const size_t size = writePacket(refuse, bytes, sizeof bytes);
  if (size != 0) sendControl(session.link, peer, bytes, size);
  // The refusal goes out before the peer is let go.
  settleWith(session, peer, milliseconds(200));
  dropPeer(session.link, peer);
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
    if (const SessionEnd end = followTheMeeting(session); end != SessionEnd::NONE) return end;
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
      forgetPending(session, event.peer);
      Packet welcome;
      welcome.kind = PacketKind::WELCOME;
      welcome.identity = session.options.identity;
      session.peer = event.peer;
      send(session, welcome, true);
      if (!sameIdentity(hello.identity, session.options.identity)) {
        // The player of another version hears why from our welcome and leaves; we wait on.
        char text[256];
        std::snprintf(text, sizeof text,
                      "refused a player of version %s (protocol %u); waiting on for one of %s",
                      hello.identity.version, unsigned{hello.identity.protocol},
                      session.options.identity.version);
        say(session, text);
        settleWith(session, event.peer, milliseconds(500));
        dropPeer(session.link, event.peer);
        session.peer = nullptr;
        continue;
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
    const double roundTrip = measureRoundTrip(session);
    if (roundTrip > LONGEST_ROUND_TRIP_MS) {
      char text[128];
      std::snprintf(text, sizeof text, "the round trip, %.0f ms, is too long to play", roundTrip);
      say(session, text);
      refusePeer(session, session.peer, Refusal::ROUND_TRIP, roundTrip);
    } else if (roundTrip >= 0.0) {
      const int delay = std::clamp(session.options.delay, MIN_INPUT_DELAY, MAX_CHOSEN_DELAY);
      Packet start;
      start.kind = PacketKind::START;
      start.startTick = tick;
      start.delay = static_cast<uint8_t>(delay);
      send(session, start, true);
      startLockstep(session.lockstep, booksTick(tick), delay, MAX_PREDICTED_TICKS);
      session.roundTripMs = roundTrip;
      // A third player who comes while we play is told why it cannot.
      hearStrangersToo(session.link);
      return SessionEnd::NONE;
    } else {
      dropPeer(session.link, session.peer);
    }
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
// Joining by a code: the meeting and the path until the path is open, then ENet's connection
// to the host across it.
SessionEnd openThePath(Session& session) {
  for (;;) {
    if (leftWhileWaiting(session, SessionNews::CONNECTING)) return SessionEnd::LEFT;
    if (const SessionEnd end = followTheMeeting(session); end != SessionEnd::NONE) return end;
    if (iceStatus(*session.ice).kind == IceStatus::CONNECTED) break;
    std::this_thread::sleep_for(milliseconds(POLL_MS));
  }
  std::string error;
  session.link =
      connectTo("127.0.0.1", iceLocalPort(*session.ice), session.options.delivery, error);
  if (session.link == nullptr) {
    return fail(session, SessionEnd::NO_GAME, SessionNews::UNREACHABLE, error.c_str());
  }
  return SessionEnd::NONE;
}

SessionEnd joinConnect(Session& session, uint32_t tick) {
  if (session.ice != nullptr && session.link == nullptr) {
    if (const SessionEnd end = openThePath(session); end != SessionEnd::NONE) return end;
  }
  Clock::time_point limit = Clock::now() + CONNECT_LIMIT;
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
      limit = Clock::now() + HANDSHAKE_LIMIT;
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
        startLockstep(session.lockstep, booksTick(packet.startTick), packet.delay,
                      MAX_PREDICTED_TICKS);
        return SessionEnd::NONE;
      } else if (packet.kind == PacketKind::REFUSE) {
        if (packet.refusal == Refusal::BUSY) {
          return unreachable(session, "a game is already being played there");
        }
        char text[96];
        std::snprintf(text, sizeof text, "the round trip, %u ms, is too long to play",
                      unsigned{packet.roundTripMs});
        return unreachable(session, text);
      }
    }
  }
}

// --- Playing

// Takes in whatever came from the other machine.
void handle(Session& session, const LinkEvent& event) {
  if (event.peer != session.peer) {
    // Someone else, while we play: a player who says hello in our language is told that a game is
    // being played here; anybody else is let go.
    Packet hello;
    if (event.kind == LinkEvent::DATA && readPacket(event.data, event.size, hello) &&
        hello.kind == PacketKind::HELLO) {
      Packet busy;
      busy.kind = PacketKind::REFUSE;
      busy.refusal = Refusal::BUSY;
      uint8_t bytes[MAX_PACKET_SIZE];
      const size_t size = writePacket(busy, bytes, sizeof bytes);
      if (size != 0) sendControl(session.link, event.peer, bytes, size);
      dropPeerLater(session.link, event.peer);
    } else if (event.kind == LinkEvent::DATA) {
      dropPeer(session.link, event.peer);
    }
    return;
  }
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
  if (packet.kind == PacketKind::PING) {
    Packet pong;
    pong.kind = PacketKind::PONG;
    pong.sequence = packet.sequence;
    send(session, pong, false);
    return;
  }
  if (packet.kind == PacketKind::PONG) {
    if (session.pingOut && packet.sequence == session.pingSequence) {
      session.pingOut = false;
      const double rtt =
          std::chrono::duration<double, std::milli>(Clock::now() - session.pingSent).count();
      // Followed smoothly: a line that changes is seen within a few seconds.
      session.roundTripMs =
          session.roundTripMs <= 0.0 ? rtt : 0.75 * session.roundTripMs + 0.25 * rtt;
    }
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

// Waits until a datagram comes or our packet is due again, resending it when it is; the watch
// hears when the tick has waited, since from, long enough to tell the player. NONE, or how the
// session ended meanwhile.
SessionEnd waitAWhile(Session& session, Clock::time_point from) {
  if (session.lockstep.mismatchFrame != 0) return differ(session);
  if (silent(session)) {
    return fail(session, SessionEnd::OTHER_LEFT, SessionNews::OTHER_LEFT, "the other player left");
  }
  if (const double waited = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
      waited >= TELL_LATE_MS) {
    SessionNews news;
    news.kind = SessionNews::LATE;
    news.lateMs = waited;
    tell(session, news);
  }
  if (Clock::now() - session.lastSent >= RESEND_INTERVAL) sendTicksNow(session);
  const auto untilResend =
      std::chrono::duration_cast<milliseconds>(session.lastSent + RESEND_INTERVAL - Clock::now());
  drain(session, std::max<int>(1, static_cast<int>(untilResend.count())));
  if (session.lockstep.mismatchFrame != 0) return differ(session);
  return SessionEnd::NONE;
}

MachineInputs partOf(uint8_t bits) {
  return {tankOf(bits), (bits & INPUT_ESC) != 0, (bits & INPUT_SPACE) != 0,
          (bits & INPUT_PAUSE) != 0};
}

// The other machine's newest part that has come, the guess for the ticks it has not sent yet.
MachineInputs lastKnownRemote(const Session& session) {
  uint8_t bits = 0;
  remoteInputOf(session.lockstep, session.lockstep.remoteContiguous, bits);
  return partOf(bits);
}

// Confirms every tick that can be, in order, hashing each confirmed frame (not the result screen's
// looks: the frames are what both machines compare) and keeping it for the driver.
void confirmWhatCan(Session& session) {
  ConfirmedTick confirmed;
  while (session.confirmedCount < PREDICTION_RING && confirmNext(session.prediction, confirmed)) {
    if (!showingResult(confirmed.before)) {
      addLocalHash(session.lockstep, hashMatch(confirmed.after, confirmed.tick));
    }
    session.confirmed[(session.confirmedFirst + session.confirmedCount) % PREDICTION_RING] =
        confirmed;
    ++session.confirmedCount;
  }
}

// Takes in whatever of the other machine's inputs has come for the ticks stepped on guesses; steps
// them again from the confirmed state when a guess was wrong; confirms what can be, hashing each
// confirmed frame.
void catchUp(Session& session, MatchState& state) {
  Prediction& prediction = session.prediction;
  bool wrong = false;
  for (uint32_t tick = prediction.confirmedTick; tick < prediction.nextTick; ++tick) {
    uint8_t bits = 0;
    if (remoteInputOf(session.lockstep, booksTick(tick), bits) &&
        learnRemote(prediction, tick, partOf(bits))) {
      wrong = true;
    }
  }
  if (guessRemote(prediction, lastKnownRemote(session))) wrong = true;
  session.resteppedCount = 0;
  if (wrong) {
    restepPrediction(prediction, state, session.restepped, static_cast<int>(PREDICTION_RING),
                     session.resteppedCount);
    const uint32_t count = prediction.nextTick - prediction.confirmedTick;
    session.corrections += count;
    session.longestCorrection = std::max(session.longestCorrection, count);
  }
  confirmWhatCan(session);
}

// The first tick in which the other machine's player left (ESC), among those of its inputs that
// have come in order; false while there is none. Both games end there, once every tick before it
// is played and confirmed.
bool remoteLeavesAt(const Session& session, uint32_t& tick) {
  for (uint32_t t = booksTick(session.prediction.confirmedTick);
       t <= session.lockstep.remoteContiguous; ++t) {
    uint8_t bits = 0;
    if (remoteInputOf(session.lockstep, t, bits) && (bits & INPUT_ESC) != 0) {
      tick = t - 1;
      return true;
    }
  }
  return false;
}

// A ping now and then, to follow the round trip during play.
void pingNowAndThen(Session& session) {
  constexpr milliseconds PING_EVERY{500};
  const Clock::time_point now = Clock::now();
  if (session.pingOut && now - session.pingSent < 4 * PING_EVERY) return;
  if (!session.pingOut && now - session.pingSent < PING_EVERY) return;
  Packet ping;
  ping.kind = PacketKind::PING;
  ping.sequence = ++session.pingSequence;
  send(session, ping, false);
  session.pingSent = now;
  session.pingOut = true;
}

// Stays until the other machine holds our inputs up to the books' tick `held` (or goes, or the
// limit passes), answering it meanwhile, and then closes. Closing sooner could cost it those
// inputs: ENet drops what it has not yet handed over from a peer whose disconnect came with it.
void lingerUntilHeld(Session& session, uint32_t held) {
  const Clock::time_point until = Clock::now() + LINGER_LIMIT;
  while (!session.remoteGone && session.lockstep.localAcked < held && Clock::now() < until) {
    if (Clock::now() - session.lastSent >= RESEND_INTERVAL) sendTicksNow(session);
    drain(session, POLL_MS);
  }
  closeSessionLink(session);
}

// ESC in this tick ends both games in it: the other machine must have all our inputs up to it.
void lingerForTheEnd(Session& session, uint32_t tick) {
  lingerUntilHeld(session, booksTick(tick));
}

void announce(Session& session) {
  session.peerName = peerName(session.link, session.peer);
  if (cameAcrossThePath(session, session.peer)) {
    const IceStatus path = iceStatus(*session.ice);
    const IceServers& servers = session.options.ice;
    session.peerName = path.remote + (path.path == IcePath::RELAYED
                                          ? " (through the relay at " + servers.turnHost + ":" +
                                                std::to_string(servers.turnPort) + ")"
                                          : std::string(" (direct)"));
  }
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

bool isJoinCode(std::string_view text, std::string& code) {
  return text.size() == 9 && text[4] == '-' && readMeetCode(text, code);
}

Session* startSession(const SessionOptions& options) {
  Session* session = new Session;
  session->options = options;
  std::string error;
  const bool host = options.role == Role::HOST;
  const bool byCode = !host && isJoinCode(options.hostName, session->code);
  if (byCode && options.meet.host.empty()) {
    error = session->code +
            " is a code of a meeting point: name one with net.meet in the controls file";
  } else if (host) {
    session->link = listenOn(options.port, options.delivery, error);
  } else if (!byCode) {
    session->link = connectTo(options.hostName, options.port, options.delivery, error);
  }
  const bool meets = error.empty() && !options.meet.host.empty() && (host || byCode);
  if (meets) {
    if (host) session->code = newMeetCode();
    session->meeting = startMeeting(options.meet, session->code, host, error, options.meetOptions);
    if (session->meeting != nullptr) session->ice = startIce(options.ice, host, error);
  }
  if (!error.empty() || (session->link == nullptr && !byCode)) {
    say(*session, error.c_str());
    closeSession(session);
    return nullptr;
  }
  if (host) {
    char text[128];
    std::snprintf(text, sizeof text, "waiting for the other player on port %u (ESC leaves)",
                  unsigned{listeningPort(session->link)});
    say(*session, text);
    if (meets) {
      std::snprintf(text, sizeof text, "waiting for the other player (code %s)",
                    session->code.c_str());
      say(*session, text);
    }
  }
  return session;
}

void chooseInputDelay(Session& session, int delay) {
  session.options.delay = std::clamp(delay, 0, MAX_CHOSEN_DELAY);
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

SessionEnd prepareTick(Session& session, uint32_t tick, const TickInput& local, MatchState& state,
                       TickInput& input) {
  input = local;
  if (session.link == nullptr) return SessionEnd::OTHER_LEFT;
  if (!session.predicting) {
    startPrediction(session.prediction, state, tick, otherColour(sessionColour(session)));
    session.predicting = true;
  }
  const TankColour own = sessionColour(session);
  uint8_t sampled = bitsOf(local.tanks[own]);
  if (local.esc) sampled |= INPUT_ESC;
  if (local.space) sampled |= INPUT_SPACE;
  if (local.pause) sampled |= INPUT_PAUSE;
  session.sampledAt[session.lockstep.localNext % HISTORY] = Clock::now();
  addLocalInput(session.lockstep, sampled);
  drain(session, 0);
  if (session.lockstep.mismatchFrame != 0) return differ(session);
  if (!session.remoteGone) {
    sendTicksNow(session);
    pingNowAndThen(session);
  }

  const Clock::time_point from = Clock::now();
  uint8_t mine = 0;
  localInputOf(session.lockstep, booksTick(tick), mine);
  const bool leaving = (mine & INPUT_ESC) != 0;
  for (;;) {
    catchUp(session, state);
    uint32_t leavesAt = 0;
    const bool otherLeaves = remoteLeavesAt(session, leavesAt);
    if (otherLeaves && tick >= leavesAt) {
      // Every tick before the one it left in has come and is confirmed: the game ends. Our
      // acknowledgement of its last inputs goes before we do, and we stay until it holds ours of
      // every tick before that one, which its game plays out.
      if (!session.remoteGone) sendTicksNow(session);
      lingerUntilHeld(session, leavesAt);
      input.esc = true;
      return SessionEnd::NONE;
    }
    // The other machine's inputs up to the tick it leaves in are all here: play on to it.
    if (otherLeaves) break;
    const uint32_t ahead = tick - session.prediction.confirmedTick;
    // Too far ahead on guesses, or leaving: wait for the other machine's inputs, so that every
    // tick before this one is confirmed on both machines.
    const bool waitForAll = leaving && ahead > 0;
    if (!waitForAll && ahead < MAX_PREDICTED_TICKS) break;
    if (const SessionEnd end = waitAWhile(session, from); end != SessionEnd::NONE) return end;
  }
  const double waited = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  session.waitedMs += waited;
  if (waited >= LATE_MS) ++session.lateTicks;
  if (booksTick(tick) >=
      session.lockstep.startTick + static_cast<uint32_t>(session.lockstep.delay)) {
    session.delayedMs += std::chrono::duration<double, std::milli>(
                             Clock::now() - session.sampledAt[booksTick(tick) % HISTORY])
                             .count();
    ++session.delayedTicks;
  }

  session.own = partOf(mine);
  uint8_t theirs = 0;
  session.guessed = !remoteInputOf(session.lockstep, booksTick(tick), theirs);
  session.remote = session.guessed ? lastKnownRemote(session) : partOf(theirs);
  if (session.guessed) session.remote.esc = false;
  input = joinInputs(otherColour(own), session.own, session.remote, local.mute);
  if (leaving) lingerForTheEnd(session, tick);
  return SessionEnd::NONE;
}

void tickStepped(Session& session, const TickInput& input, const StepResult& result) {
  if (!session.predicting) return;
  noteStep(session.prediction, input, session.own, session.remote, session.guessed, result);
  confirmWhatCan(session);
}

bool takeConfirmed(Session& session, ConfirmedTick& confirmed) {
  if (session.confirmedCount == 0) return false;
  confirmed = session.confirmed[session.confirmedFirst];
  session.confirmedFirst = (session.confirmedFirst + 1) % PREDICTION_RING;
  --session.confirmedCount;
  return true;
}

int correctionsOfLastTick(const Session& session, const Restepped*& restepped) {
  restepped = session.restepped;
  return session.resteppedCount;
}

int pacingAdjustMs(const Session& session) {
  if (!session.predicting) return 0;
  // How far this machine runs ahead of the other: our tick against the other's newest input that
  // has come, which it sampled half a round trip ago and delay ticks ahead of its own tick.
  const double halfTrip = session.roundTripMs / 2.0 / TICK_MS;
  const double theirs =
      static_cast<double>(session.lockstep.remoteContiguous) - session.lockstep.delay + halfTrip;
  const double ahead = static_cast<double>(booksTick(session.prediction.nextTick)) - 1.0 - theirs;
  // Stretch the frame a little while ahead by more than a tick: the other catches up without
  // either of them waiting.
  if (ahead > 2.0) return 2;
  if (ahead > 1.0) return 1;
  return 0;
}

void closeSession(Session* session) {
  if (session == nullptr) return;
  closeSessionLink(*session);
  stopMeeting(session->meeting);
  stopIce(session->ice);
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
  stats.ticksStepped = session->corrections;
  stats.longestCorrection = session->longestCorrection;
  stats.roundTripMs = session->roundTripMs;
  return stats;
}

}  // namespace net
