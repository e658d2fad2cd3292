/*
 * Turns a Packet into the bytes of one datagram and back, checking the same ranges both ways.
 * Writer and Reader move one byte at a time and remember a failure instead of reporting it at each
 * call, so the flag is tested at the end, and in reading also before a count bounds a loop. The
 * two switches must list a kind's fields in the same order, and a new kind needs a case in both.
 */
#include "net/protocol.h"

#include <cstring>

namespace net {
namespace {

constexpr uint8_t MAGIC[4] = {'O', 'K', 'L', 'N'};

// Writes forward into a buffer and remembers whether it ran out.
struct Writer {
  uint8_t* out;
  size_t capacity;
  size_t used = 0;
  bool full = false;

  // Past capacity the byte is dropped and full stays set, which writePacket turns into 0.
  void byte(uint8_t value) {
    if (used >= capacity) {
      full = true;
      return;
    }
    out[used++] = value;
  }
  void u16(uint16_t value) {
    // Low byte first whatever the machine's own order: 0x0102 goes out as 02 01.
    byte(static_cast<uint8_t>(value));
    byte(static_cast<uint8_t>(value >> 8));
  }
  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<uint8_t>(value >> shift));
  }
};

// Reads forward and fails, for good, at the first byte that is not there.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool failed = false;

  uint8_t byte() {
    if (at >= size) {
      // A missing byte reads as 0, which may also be a valid value; only this flag tells them
      // apart.
      failed = true;
      return 0;
    }
    return data[at++];
  }
  uint16_t u16() {
    // Read in a statement of its own, because C++ does not fix which operand of | is evaluated
    // first.
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }
  uint32_t u32() {
    uint32_t value = 0;
    // Each byte is widened before the shift; promoted to int instead, it could reach the sign bit
    // at shift 24.
    for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{byte()} << shift;
    return value;
  }
  bool done() const { return !failed && at == size; }
};

bool printable(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Bytes of 0x80 and up fail whether char is signed (below 0x20) or unsigned (above 0x7E).
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  }
  return true;
}

// A range of count items from first that stays inside 32 bits.
bool rangeFits(uint32_t first, uint32_t count) {
  // Subtracts so that the range's end is never computed and cannot wrap: for count 3 the highest
  // first is 4294967293, whose last item is 4294967295. Testing for 0 first keeps count - 1 from
  // wrapping.
  return count == 0 || first <= UINT32_MAX - (count - 1);
}

// The caller has already checked that the version is 1 to 32 printable characters.
void writeIdentity(Writer& writer, const Identity& identity) {
  for (const uint8_t byte : MAGIC) writer.byte(byte);
  writer.u16(identity.protocol);
  const size_t length = strnlen(identity.version, MAX_VERSION_LENGTH + 1);
  writer.byte(static_cast<uint8_t>(length));
  for (size_t i = 0; i < length; ++i) writer.byte(static_cast<uint8_t>(identity.version[i]));
}

bool readIdentity(Reader& reader, Identity& identity) {
  for (const uint8_t byte : MAGIC) {
    if (reader.byte() != byte) return false;
  }
  identity.protocol = reader.u16();
  const size_t length = reader.byte();
  // Tested before the copy, as length bounds the loop and must leave room for the NUL.
  if (reader.failed || length == 0 || length > MAX_VERSION_LENGTH) return false;
  for (size_t i = 0; i < length; ++i) identity.version[i] = static_cast<char>(reader.byte());
  identity.version[length] = '\0';
  return !reader.failed && printable(identity.version, length);
}

}  // namespace

Identity makeIdentity(uint16_t protocol, const char* version) {
  Identity identity;
  identity.protocol = protocol;
  // strncpy adds no NUL when it fills all 32 characters; the array is one longer and starts
  // zeroed, so the last byte ends the text. A null version stays empty, which writePacket refuses.
  if (version != nullptr) std::strncpy(identity.version, version, MAX_VERSION_LENGTH);
  return identity;
}

// When this returns 0, out may already hold part of the packet.
size_t writePacket(const Packet& packet, uint8_t* out, size_t capacity) {
  Writer writer{out, capacity};
  writer.byte(static_cast<uint8_t>(packet.kind));
  switch (packet.kind) {
    case PacketKind::HELLO:
    case PacketKind::WELCOME: {
      // The limit is the whole array: a version without a NUL gives 33 and is refused, not read
      // past.
      const size_t length = strnlen(packet.identity.version, MAX_VERSION_LENGTH + 1);
      if (length == 0 || length > MAX_VERSION_LENGTH ||
          !printable(packet.identity.version, length)) {
        return 0;
      }
      writeIdentity(writer, packet.identity);
      break;
    }
    case PacketKind::PING:
    case PacketKind::PONG:
      writer.byte(packet.sequence);
      break;
    case PacketKind::START:
      if (packet.delay < MIN_INPUT_DELAY || packet.delay > MAX_INPUT_DELAY) return 0;
      writer.u32(packet.startTick);
      writer.byte(packet.delay);
      break;
    case PacketKind::REFUSE:
      if (packet.refusal != Refusal::BUSY && packet.refusal != Refusal::ROUND_TRIP) return 0;
      writer.byte(static_cast<uint8_t>(packet.refusal));
      // Written for BUSY too, so that REFUSE has one length.
      writer.u16(packet.roundTripMs);
      break;
    case PacketKind::TICKS: {
      const Ticks& ticks = packet.ticks;
      if (ticks.inputCount > MAX_INPUTS_PER_PACKET || ticks.hashCount > MAX_HASHES_PER_PACKET ||
          !rangeFits(ticks.firstInput, ticks.inputCount) ||
          !rangeFits(ticks.firstHash, ticks.hashCount)) {
        return 0;
      }
      writer.u32(ticks.inputAck);
      writer.u32(ticks.hashAck);
      writer.u32(ticks.firstInput);
      writer.byte(ticks.inputCount);
      for (int i = 0; i < ticks.inputCount; ++i) {
        if ((ticks.inputs[i] & ~INPUT_ALL) != 0) return 0;
        writer.byte(ticks.inputs[i]);
      }
      writer.u32(ticks.firstHash);
      writer.byte(ticks.hashCount);
      for (int i = 0; i < ticks.hashCount; ++i) writer.u32(ticks.hashes[i]);
      break;
    }
    default:
      return 0;
  }
  return writer.full ? 0 : writer.used;
}

bool readPacket(const uint8_t* data, size_t size, Packet& packet) {
  if (data == nullptr || size == 0 || size > MAX_PACKET_SIZE) return false;
  Reader reader{data, size};
  // Filled aside, so that the caller's packet is untouched when the datagram is refused.
  Packet read;
  const uint8_t kind = reader.byte();
  switch (kind) {
    case static_cast<uint8_t>(PacketKind::HELLO):
    case static_cast<uint8_t>(PacketKind::WELCOME):
      if (!readIdentity(reader, read.identity)) return false;
      break;
    case static_cast<uint8_t>(PacketKind::PING):
    case static_cast<uint8_t>(PacketKind::PONG):
      read.sequence = reader.byte();
      break;
    case static_cast<uint8_t>(PacketKind::START):
      read.startTick = reader.u32();
      read.delay = reader.byte();
      if (read.delay < MIN_INPUT_DELAY || read.delay > MAX_INPUT_DELAY) return false;
      break;
    case static_cast<uint8_t>(PacketKind::REFUSE): {
      const uint8_t why = reader.byte();
      if (why != static_cast<uint8_t>(Refusal::BUSY) &&
          why != static_cast<uint8_t>(Refusal::ROUND_TRIP)) {
        return false;
      }
      read.refusal = static_cast<Refusal>(why);
      read.roundTripMs = reader.u16();
      break;
    }
    case static_cast<uint8_t>(PacketKind::TICKS): {
      Ticks& ticks = read.ticks;
      ticks.inputAck = reader.u32();
      ticks.hashAck = reader.u32();
      ticks.firstInput = reader.u32();
      ticks.inputCount = reader.byte();
      // A missing count reads as 0 and would pass the range tests, hence the look at failed. The
      // limit keeps the loop below inside the array.
      if (reader.failed || ticks.inputCount > MAX_INPUTS_PER_PACKET ||
          !rangeFits(ticks.firstInput, ticks.inputCount)) {
        return false;
      }
      for (int i = 0; i < ticks.inputCount; ++i) {
        ticks.inputs[i] = reader.byte();
        if ((ticks.inputs[i] & ~INPUT_ALL) != 0) return false;
      }
      ticks.firstHash = reader.u32();
      ticks.hashCount = reader.byte();
      if (reader.failed || ticks.hashCount > MAX_HASHES_PER_PACKET ||
          !rangeFits(ticks.firstHash, ticks.hashCount)) {
        return false;
      }
      for (int i = 0; i < ticks.hashCount; ++i) ticks.hashes[i] = reader.u32();
      break;
    }
    default:
      return false;
  }
  // Catches fields cut short as well as bytes left over: TICKS with 2 inputs and 1 hash must be
  // exactly 14 + 2 + 5 + 4 = 25 bytes.
  if (!reader.done()) return false;
  read.kind = static_cast<PacketKind>(kind);
  packet = read;
  return true;
}

}  // namespace net
