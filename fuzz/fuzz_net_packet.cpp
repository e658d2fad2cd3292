// The network packet reader on any bytes, alone and as the stream one game receives. A datagram is
// read whole or refused; what is read writes back to exactly the bytes it came from; and a stream
// of datagrams fed to the lockstep's books either leaves them as they were or keeps their promises:
// a tick is playable only once every input up to it has come, and acknowledgements never pass what
// was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/lockstep.h"
#include "net/protocol.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void readAlone(const uint8_t* data, size_t size) {
  net::Packet packet;
  if (!net::readPacket(data, size, packet)) return;
  uint8_t again[net::MAX_PACKET_SIZE];
  const size_t written = net::writePacket(packet, again, sizeof again);
  check(written == size && std::memcmp(again, data, size) == 0);
}

// Books after a little ordinary play, as a game has them when strangers' bytes arrive.
net::Lockstep playingBooks() {
  net::Lockstep books;
  net::startLockstep(books, 1, 2);
  for (int i = 0; i < 6; ++i) {
    net::addLocalInput(books, static_cast<uint8_t>(i));
    net::addLocalHash(books, 1000u + static_cast<uint32_t>(i));
  }
  return books;
}

// The input as datagrams, each led by its length in one byte.
void readAsStream(const uint8_t* data, size_t size) {
  net::Lockstep books = playingBooks();
  size_t at = 0;
  while (at < size) {
    const size_t length = data[at++];
    const size_t take = length < size - at ? length : size - at;
    net::Packet packet;
    if (net::readPacket(data + at, take, packet) && packet.kind == net::PacketKind::TICKS) {
      const net::Lockstep before = books;
      if (!net::acceptTicks(books, packet.ticks)) {
        net::Lockstep same = books;
        same.packetsDropped = before.packetsDropped;
        check(std::memcmp(&same, &before, sizeof same) == 0);
      }
    }
    at += take;
    check(books.localAcked < books.localNext);
    check(books.hashAcked <= books.localFrames);
    check(books.remoteContiguous <= books.localNext + static_cast<uint32_t>(books.delay));
    uint8_t local = 0;
    uint8_t remote = 0;
    for (uint32_t tick = 0; tick < books.localNext + 4; ++tick) {
      const bool ready = net::inputsOfTick(books, tick, local, remote);
      check(ready == (tick < 3 || (tick < books.localNext && tick <= books.remoteContiguous)));
    }
    // Whatever came, what we send stays something the reader takes.
    net::Packet reply;
    reply.ticks = net::ticksToSend(books);
    uint8_t bytes[net::MAX_PACKET_SIZE];
    const size_t written = net::writePacket(reply, bytes, sizeof bytes);
    check(written > 0 && net::readPacket(bytes, written, reply));
    net::addLocalInput(books, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readAlone(data, size);
  readAsStream(data, size);
  return 0;
}
