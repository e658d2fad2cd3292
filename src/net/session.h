// A network game: this machine plays one tank, the other machine the other, in lockstep. The
// session drives the game only through the input door (it claims every code the game reads and
// sets them tick by tick from both machines' inputs) and reads it only through a const Game& (to
// hash each frame), so the match runs unchanged.
//
// The connection is made in the first tick hook, once the arena shows; from then on every tick
// hook samples the local devices, sends, and waits until the other machine's inputs of the tick
// that begins are there.
#pragma once

#include <cstdint>
#include <string>

#include "match/game.h"
#include "net/link.h"
#include "net/protocol.h"

namespace net {

// The game's version, as the handshake names it.
extern const char* const GAME_VERSION;

// How the tick packets travel by default (see the measurements in the benchmark).
inline constexpr Delivery DEFAULT_DELIVERY = Delivery::UNSEQUENCED;

// Exit statuses: the game could not begin (no host there, another version), or it ended because
// of the other machine (it left, or the two games differ).
inline constexpr int EXIT_NO_GAME = 2;
inline constexpr int EXIT_NETWORK = 3;

enum class Role { HOST, JOIN };

struct SessionOptions {
  Role role = Role::HOST;
  uint16_t port = 0;                     // the port the host waits on, or the host's port to join
  std::string hostName;                  // the host to join
  const char* programName = "oklopnik";  // what every line starts with
  Identity identity = makeIdentity(PROTOCOL_VERSION, GAME_VERSION);
  Delivery delivery = DEFAULT_DELIVERY;
};

struct Session;

// Claims the game's codes, opens the network and adds the tick hook. Null, after one line on
// stderr, when the network can't be had (the port is taken, the name has no address): the
// program then ends with EXIT_NO_GAME.
Session* startSession(const SessionOptions& options);

// The observer that hashes every frame for the session and then passes the frame on to next (which
// may be null). The session keeps next; both must outlive the game.
FrameObserver sessionObserver(Session* session, const FrameObserver* next);

// What the session has seen, for tests and benchmarks.
struct SessionStats {
  bool playing = false;
  int delay = 0;           // in ticks
  uint32_t lateTicks = 0;  // ticks that had to wait for the other machine's inputs
  double waitedMs = 0.0;   // how long they waited in all
  // From sampling a tick's local inputs to playing them, on average: what the network adds to
  // the time from a key to the screen.
  double inputDelayMs = 0.0;
  uint64_t bytesSent = 0;
  uint64_t bytesReceived = 0;
  uint32_t packetsDropped = 0;
};
SessionStats sessionStats(const Session* session);

}  // namespace net
