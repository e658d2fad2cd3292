// The packet reader and writer: every kind round-trips, and every malformed datagram is refused.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An empty result means the writer turned the packet down, since writePacket then gives 0. The 16
// spare bytes leave room past the limit, so the buffer's end is not what holds a full packet to
// MAX_PACKET_SIZE.
Bytes bytesOf(const net::Packet& packet) {
  Bytes out(net::MAX_PACKET_SIZE + 16);
  out.resize(net::writePacket(packet, out.data(), out.size()));
  return out;
}

bool reads(const Bytes& bytes, net::Packet& packet) {
  return net::readPacket(bytes.data(), bytes.size(), packet);
}

// The largest ticks packet: both runs are at their maximum, which brings it to exactly
// MAX_PACKET_SIZE. The size and refusal tests below depend on that.
net::Packet fullTicks() {
  net::Packet packet;
  packet.kind = net::PacketKind::TICKS;
  net::Ticks& ticks = packet.ticks;
  ticks.inputAck = 70000;
  ticks.hashAck = 0x12345678;
  // The last input falls on tick 0xFFFFFFFF, the highest a 32-bit tick can hold. A run starting
  // one tick later would wrap round to 0.
  ticks.firstInput = 0xFFFFFFFFu - (net::MAX_INPUTS_PER_PACKET - 1);
  ticks.inputCount = net::MAX_INPUTS_PER_PACKET;
  // Every input bit, pause's too, somewhere among them.
  for (int i = 0; i < ticks.inputCount; ++i) ticks.inputs[i] = static_cast<uint8_t>(i * 37);
  ticks.firstHash = 9;
  ticks.hashCount = net::MAX_HASHES_PER_PACKET;
  for (int i = 0; i < ticks.hashCount; ++i) ticks.hashes[i] = 0x9E3779B9u * (i + 1);
  return packet;
}

// Packets are compared through their bytes: each is written, read into a fresh packet and written
// again. A field lost on both ways would slip through that, so a few fields are also checked by
// value at the end.
TEST(Packets, EveryKindReadsBackAsWritten) {
  net::Packet hello;
  hello.kind = net::PacketKind::HELLO;
  hello.identity = net::makeIdentity(7, "1.0.0-rc1");
  net::Packet welcome = hello;
  welcome.kind = net::PacketKind::WELCOME;
  // Both ends of the identity at their limits: the largest 16-bit protocol number and the longest
  // version.
  welcome.identity = net::makeIdentity(65535, std::string(net::MAX_VERSION_LENGTH, 'v').c_str());
  net::Packet ping;
  ping.kind = net::PacketKind::PING;
  ping.sequence = 200;
  net::Packet pong = ping;
  pong.kind = net::PacketKind::PONG;
  net::Packet start;
  start.kind = net::PacketKind::START;
  start.startTick = 0xDEADBEEF;
  start.delay = net::MAX_INPUT_DELAY;
  net::Packet now = start;
  now.delay = 0;  // one's own keys at once
  net::Packet busy;
  busy.kind = net::PacketKind::REFUSE;
  busy.refusal = net::Refusal::BUSY;
  net::Packet slow = busy;
  slow.refusal = net::Refusal::ROUND_TRIP;
  slow.roundTripMs = 1234;
  net::Packet empty;
  empty.kind = net::PacketKind::TICKS;

  for (const net::Packet& packet :
       {hello, welcome, ping, pong, start, now, busy, slow, empty, fullTicks()}) {
    // The kind is printed as a number on failure, as the loop has no other name for the packet.
    const Bytes bytes = bytesOf(packet);
    ASSERT_FALSE(bytes.empty()) << int(packet.kind);
    net::Packet read;
    ASSERT_TRUE(reads(bytes, read)) << int(packet.kind);
    EXPECT_EQ(bytesOf(read), bytes) << int(packet.kind);
  }
  EXPECT_EQ(bytesOf(fullTicks()).size(), net::MAX_PACKET_SIZE);
  net::Packet read;
  ASSERT_TRUE(reads(bytesOf(hello), read));
  EXPECT_EQ(read.identity.protocol, 7);
  EXPECT_STREQ(read.identity.version, "1.0.0-rc1");
  ASSERT_TRUE(reads(bytesOf(slow), read));
  EXPECT_EQ(read.refusal, net::Refusal::ROUND_TRIP);
  EXPECT_EQ(read.roundTripMs, 1234);
}

// The ticks a packet of ours holds, byte for byte: kind, input ack, hash ack, first input tick,
// count, inputs, first hash frame, count, hashes.
TEST(Packets, TheTicksLayoutIsLittleEndianAndPacked) {
  net::Packet packet;
  packet.kind = net::PacketKind::TICKS;
  packet.ticks.inputAck = 0x04030201;
  packet.ticks.hashAck = 0x08070605;
  packet.ticks.firstInput = 0x0C0B0A09;
  packet.ticks.inputCount = 2;
  packet.ticks.inputs[0] = net::INPUT_LEFT | net::INPUT_FIRE;
  packet.ticks.inputs[1] = net::INPUT_SPACE | net::INPUT_PAUSE;
  packet.ticks.firstHash = 0x100F0E0D;
  packet.ticks.hashCount = 1;
  packet.ticks.hashes[0] = 0xA1B2C3D4;
  // Low byte first: 0x0C0B0A09 becomes 9, 10, 11, 12. The two inputs are one byte each, 0x11 and
  // 0xC0, and the whole comes to 1 + 4 + 4 + 4 + 1 + 2 + 4 + 1 + 4 = 25 bytes with no padding.
  const Bytes expected = {6, 1,    2,    3,  4,  5,  6,  7, 8,    9,    10,   11,  12,
                          2, 0x11, 0xC0, 13, 14, 15, 16, 1, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(bytesOf(packet), expected);
}

TEST(Packets, MalformedDatagramsAreRefusedWhole) {
  const Bytes ticks = bytesOf(fullTicks());
  net::Packet hello;
  hello.kind = net::PacketKind::HELLO;
  hello.identity = net::makeIdentity(1, "1.0.0");
  const Bytes helloBytes = bytesOf(hello);

  // Takes the bytes by value, so each case spoils its own copy and the sound datagram stays whole
  // for the next.
  const auto changed = [](Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  Bytes longer = ticks;
  longer.push_back(0);
  Bytes shorter = ticks;
  shorter.pop_back();
  Bytes trailing = helloBytes;
  // A printable character, so that only the length can be at fault and not the text check.
  trailing.push_back('x');
  // The input count sits at byte 13 and the hash count after the inputs.
  const size_t hashCountAt = 13 + 1 + net::MAX_INPUTS_PER_PACKET + 4;
  // Offsets into the ticks: byte 9 is the low byte of the first input tick, and 0xFF there moves
  // the start to 0xFFFFFFFF, leaving the later inputs no tick. In the hello, byte 1 belongs to the
  // magic, byte 7 is the version's length and byte 8 its first character; 40 is far more than the
  // five characters of "1.0.0".
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"an unknown kind", {0}},
      {"another unknown kind", {7, 0, 0}},
      {"one byte more than its counts", longer},
      {"one byte less", shorter},
      {"more than any packet", Bytes(net::MAX_PACKET_SIZE + 1, 6)},
      {"more inputs than a packet holds", changed(ticks, 13, net::MAX_INPUTS_PER_PACKET + 1)},
      {"more hashes than a packet holds",
       changed(ticks, hashCountAt, net::MAX_HASHES_PER_PACKET + 1)},
      {"inputs past the last tick", changed(ticks, 9, 0xFF)},
      {"a wrong magic", changed(helloBytes, 1, 'X')},
      {"an empty version", changed(helloBytes, 7, 0)},
      {"a version that runs past the end", changed(helloBytes, 7, 40)},
      {"a version that is not text", changed(helloBytes, 8, '\n')},
      {"bytes after the version", trailing},
      {"a delay of 9", {5, 1, 0, 0, 0, 9}},
      {"a refusal of no known kind", {7, 3, 0, 0}},
      {"a refusal cut short", {7, 2, 0}},
      {"a ping without its sequence", {3}},
  };
  for (const auto& test : cases) {
    // Filled in beforehand with values that can be recognised, so that a reader which stored
    // fields before it had checked them all would show.
    net::Packet packet;
    packet.kind = net::PacketKind::PING;
    packet.sequence = 77;
    EXPECT_FALSE(net::readPacket(test.bytes.data(), test.bytes.size(), packet)) << test.what;
    // A refused datagram leaves the packet as it was.
    EXPECT_EQ(packet.kind, net::PacketKind::PING) << test.what;
    EXPECT_EQ(packet.sequence, 77) << test.what;
  }
}

TEST(Packets, TheWriterRefusesWhatTheReaderWould) {
  net::Packet packet = fullTicks();
  // Exactly as large as the full ticks packet, so one byte less is already too small. The later
  // packets get the whole buffer, and their 0 must come from the bad field.
  uint8_t out[net::MAX_PACKET_SIZE];
  EXPECT_EQ(net::writePacket(packet, out, sizeof out - 1), 0u) << "too small a buffer";
  packet.kind = net::PacketKind::START;
  packet.delay = net::MAX_INPUT_DELAY + 1;
  EXPECT_EQ(net::writePacket(packet, out, sizeof out), 0u);
  packet.kind = net::PacketKind::REFUSE;
  packet.refusal = static_cast<net::Refusal>(9);
  EXPECT_EQ(net::writePacket(packet, out, sizeof out), 0u);
  packet.kind = net::PacketKind::HELLO;
  packet.identity = net::makeIdentity(1, "");
  EXPECT_EQ(net::writePacket(packet, out, sizeof out), 0u);
}

}  // namespace
