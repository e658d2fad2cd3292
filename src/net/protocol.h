// What the two machines of a network game say to each other, as bytes. No network here: the reader
// takes whatever bytes arrived and either gives a packet whose every field is in range or refuses
// the whole datagram, so nothing past it ever sees a malformed one.
//
// Every packet starts with its kind. Numbers are little-endian.
//   HELLO, WELCOME  "OKLN", protocol (u16), version length (u8, 1..32), version (printable ASCII)
//   PING, PONG      sequence (u8)
//   START           start tick (u32), input delay in ticks (u8, 0..8)
//   REFUSE          why (u8: 1 a game is being played there, 2 the round trip is too long),
//                   the round trip in milliseconds (u16)
//   TICKS           input ack (u32), hash ack (u32),
//                   first input tick (u32), input count (u8, 0..64), one byte per tick,
//                   first hash frame (u32), hash count (u8, 0..32), one u32 per frame
// The layout of HELLO and WELCOME never changes, so that two programs of different protocols can
// still tell each other what they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

inline constexpr uint16_t PROTOCOL_VERSION = 3;
inline constexpr size_t MAX_VERSION_LENGTH = 32;
inline constexpr int MAX_INPUTS_PER_PACKET = 64;
inline constexpr int MAX_HASHES_PER_PACKET = 32;
inline constexpr int MIN_INPUT_DELAY = 0;
inline constexpr int MAX_INPUT_DELAY = 8;

// One tick of one player's inputs: the five of the tank and the three that both players share.
inline constexpr uint8_t INPUT_LEFT = 1u << 0;
inline constexpr uint8_t INPUT_RIGHT = 1u << 1;
inline constexpr uint8_t INPUT_ACCELERATE = 1u << 2;
inline constexpr uint8_t INPUT_BRAKE = 1u << 3;
inline constexpr uint8_t INPUT_FIRE = 1u << 4;
inline constexpr uint8_t INPUT_ESC = 1u << 5;
inline constexpr uint8_t INPUT_SPACE = 1u << 6;
inline constexpr uint8_t INPUT_PAUSE = 1u << 7;
inline constexpr uint8_t INPUT_ALL = 0xFF;

enum class PacketKind : uint8_t { HELLO = 1, WELCOME, PING, PONG, START, TICKS, REFUSE };

// Why a host refuses a player who said hello in our language.
enum class Refusal : uint8_t { BUSY = 1, ROUND_TRIP = 2 };

struct Identity {
  uint16_t protocol = 0;
  char version[MAX_VERSION_LENGTH + 1] = {};  // NUL-terminated
};

struct Ticks {
  uint32_t inputAck = 0;  // every input of the receiver's up to this tick has arrived
  uint32_t hashAck = 0;   // every hash of the receiver's up to this frame has arrived
  uint32_t firstInput = 0;
  uint8_t inputCount = 0;
  uint8_t inputs[MAX_INPUTS_PER_PACKET] = {};
  uint32_t firstHash = 0;
  uint8_t hashCount = 0;
  uint32_t hashes[MAX_HASHES_PER_PACKET] = {};
};

struct Packet {
  PacketKind kind = PacketKind::TICKS;
  Identity identity;                // HELLO, WELCOME
  uint8_t sequence = 0;             // PING, PONG
  uint32_t startTick = 0;           // START
  uint8_t delay = 0;                // START
  Ticks ticks;                      // TICKS
  Refusal refusal = Refusal::BUSY;  // REFUSE
  uint16_t roundTripMs = 0;         // REFUSE
};

inline constexpr size_t MAX_PACKET_SIZE =
    1 + 4 + 4 + 4 + 1 + MAX_INPUTS_PER_PACKET + 4 + 1 + 4 * MAX_HASHES_PER_PACKET;

// The packet's bytes into out; their number, or 0 when a field is out of range or out is too
// small.
size_t writePacket(const Packet& packet, uint8_t* out, size_t capacity);

// The packet in data, or false for anything that is not exactly one well-formed packet: a length
// that does not match its counts, a count, delay or version out of range, input bits that mean
// nothing, ranges of ticks that run past 32 bits.
bool readPacket(const uint8_t* data, size_t size, Packet& packet);

// Fills an identity; a version longer than MAX_VERSION_LENGTH is cut.
Identity makeIdentity(uint16_t protocol, const char* version);

}  // namespace net
