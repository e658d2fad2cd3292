// A network game: this machine plays one tank, the other machine the other, in lockstep. The
// session is a source of the frame driver's: before each tick it takes this machine's part of the
// tick's inputs, sends it, and waits until the other machine's part of the tick is there; it reads
// the match only as states (to hash each frame), so the match runs unchanged.
//
// The connection is made before the first tick. Nothing here ends the program: every way a session
// ends is a SessionEnd, which the driver hands up to main.
#pragma once

#include <cstdint>
#include <string>

#include "match/input.h"
#include "match/state.h"
#include "net/ice/ice.h"
#include "net/link.h"
#include "net/meet/meet.h"
#include "net/prediction.h"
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

// How a session ended; NONE while it goes on.
enum class SessionEnd {
  NONE,
  LEFT,          // this player left (ESC), or both did: both games end, status 0
  NO_GAME,       // the game could not begin: EXIT_NO_GAME
  OTHER_LEFT,    // the other player went or fell silent: EXIT_NETWORK
  GAMES_DIFFER,  // the two games' hashes differ: EXIT_NETWORK
};

// The input delay a player may ask for, in ticks: 0 (the default) plays one's own keys at once.
inline constexpr int MAX_CHOSEN_DELAY = 3;

struct SessionOptions {
  Role role = Role::HOST;
  int delay = 0;                         // the host's choice holds for both machines
  uint16_t port = 0;                     // the port the host waits on, or the host's port to join
  std::string hostName;                  // the host to join
  const char* programName = "oklopnik";  // what every line starts with
  Identity identity = makeIdentity(PROTOCOL_VERSION, GAME_VERSION);
  Delivery delivery = DEFAULT_DELIVERY;
  // Across the internet by a code: the meeting point (none when its host is "") and the servers of
  // the path between the two. A host with a meeting point waits under a new code besides its
  // port; a joiner whose hostName is a code ("KX7F-42QM") joins by it.
  MeetPoint meet;
  IceServers ice;
  MeetOptions meetOptions;
};

// Whether a --join's HOST is a code of the meeting, as a host shows it ("KX7F-42QM", either
// case), and which; a name or an address never is.
bool isJoinCode(std::string_view text, std::string& code);

struct Session;

// Opens the network. Null, after one line on stderr, when the network can't be had (the port is
// taken, the name has no address): the program then ends with EXIT_NO_GAME.
Session* startSession(const SessionOptions& options);
// Closes the network and frees the session; null is ignored.
void closeSession(Session* session);

// The input delay the host will ask for (0 .. MAX_CHOSEN_DELAY), before connectSession; the
// joining machine takes the host's.
void chooseInputDelay(Session& session, int delay);

// The colour this machine plays: the host green, the joiner blue.
TankColour sessionColour(const Session& session);

// What the session is doing, or what it has just said on stderr, for a screen that tells the
// player.
struct SessionNews {
  enum Kind {
    WAITING,        // the host waits for a player on port
    CONNECTING,     // the joiner reaches for the host; the host has a player and measures
    PLAYING,        // connected: this machine plays its colour, with delay ticks of input delay
    LATE,           // a tick has waited lateMs for the other machine's inputs
    OTHER_VERSION,  // the other game is of another version or protocol: no game
    UNREACHABLE,    // no game answered at the host, or it refused: no game
    OTHER_LEFT,     // the other player went or fell silent
    GAMES_DIFFER,   // the two games differ at frame
  };
  Kind kind = WAITING;
  uint16_t port = 0;      // WAITING
  const char* code = "";  // WAITING: the code the other player may join by, "" for none
  int delay = 0;          // PLAYING
  double lateMs = 0;      // LATE
  uint32_t frame = 0;     // GAMES_DIFFER
  const char* peer = "";  // PLAYING: the other machine's address and port
  // The line the session wrote on stderr for it, without the program's name; "" for none.
  const char* said = "";
};

// Told of everything the session does while it waits, and of what it says; called on the
// program's thread. While the session connects, its answer is whether the local player left
// (which ends the session with LEFT); later it is not asked.
using SessionWatch = bool (*)(void* context, const SessionNews& news);

// Waits for the other machine and agrees on the tick the game starts at and the input delay, then
// says whom it plays. watch is told between waits, and from then on for the session's life.
// Anything but NONE has been said on stderr where it needs saying.
SessionEnd connectSession(Session& session, uint32_t startTick, SessionWatch watch, void* context);

// The tick that begins, `tick`, with `state` the driver's state before it. local holds this
// machine's devices' inputs (its tank's part in its colour's place, and ESC, SPACE and pause),
// which are sent; input becomes what to step the tick with: our own part, and the other machine's
// where it has come, else a guess (its last part that came), with whose pause it was. When the
// other machine's real inputs of earlier ticks differ from their guesses, those ticks are stepped
// again from the last confirmed state and `state` becomes the corrected one. At most
// MAX_PREDICTED_TICKS ticks run ahead of the confirmed one; beyond that this waits. ESC in either
// machine's part ends both games at that tick, once every tick before it is confirmed (input.esc is
// then set). mute is local's own.
SessionEnd prepareTick(Session& session, uint32_t tick, const TickInput& local, MatchState& state,
                       TickInput& input);
// The driver stepped the tick it prepared with input (maybe changed by a test's tool), which gave
// result.
void tickStepped(Session& session, const TickInput& input, const StepResult& result);
// The ticks confirmed since the last call, one at a time, oldest first: the frames both machines
// have shown alike. False when there is none left.
bool takeConfirmed(Session& session, ConfirmedTick& confirmed);
// What the last prepareTick stepped again, if anything: the old and new events of each tick.
int correctionsOfLastTick(const Session& session, const Restepped*& restepped);
// How many milliseconds to add to the coming frame's pause so that this machine, when it runs
// ahead of the other, lets it catch up.
int pacingAdjustMs(const Session& session);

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
  uint32_t ticksStepped = 0;       // ticks stepped again to correct a guess, in all
  uint32_t longestCorrection = 0;  // the most ticks stepped again at once
  double roundTripMs = 0.0;        // as last followed
};
SessionStats sessionStats(const Session* session);

}  // namespace net
