// The datagrams between the two machines, carried by ENet: one host that waits for players, or
// one that connects to it. The only part of the program that knows ENet. ENet speaks IPv4 only;
// IPv6 goes through a small relay of our own inside the process (a socket of each family, datagrams
// copied across on 127.0.0.1), which ENet sees as a peer on the loopback.
//
// Nothing here runs by itself: every call is on the program's thread, and the link is serviced
// only while the caller waits for an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

struct Link;
struct LinkPeer;  // one connection of the link; valid until it is gone or dropped

// How the tick packets travel; the handshake is always reliable.
enum class Delivery { UNSEQUENCED, SEQUENCED, RELIABLE };

struct LinkEvent {
  enum Kind { NONE, CONNECTED, DATA, GONE };
  Kind kind = NONE;
  LinkPeer* peer = nullptr;
  const uint8_t* data = nullptr;  // DATA: valid until the next call on the link
  size_t size = 0;
};

// Waits for players on port (0: the system chooses one) on every IPv4 address and, where the
// machine has IPv6, on every IPv6 address too. Null, with why in error, when the port can't be had.
Link* listenOn(uint16_t port, Delivery delivery, std::string& error);
// Starts connecting to host (a name or an address) on port; the CONNECTED event says when it is
// done. Null, with why in error, when the name has no address.
Link* connectTo(const std::string& host, uint16_t port, Delivery delivery, std::string& error);
// Disconnects every peer, sends what is left and closes everything.
void closeLink(Link* link);

// The port a listening link waits on.
uint16_t listeningPort(const Link* link);

// The next thing that happened, waiting at most timeoutMs for it (0: only what is there). Data
// longer than any packet of ours is dropped here.
LinkEvent nextEvent(Link* link, int timeoutMs);

// Sends at once: the handshake's packets reliably on their own channel, the tick packets by the
// link's delivery on theirs.
void sendControl(Link* link, LinkPeer* peer, const uint8_t* data, size_t size);
void sendTicks(Link* link, LinkPeer* peer, const uint8_t* data, size_t size);

// Refuses a peer: it is disconnected and forgotten.
void dropPeer(Link* link, LinkPeer* peer);
// From now on only this peer is heard: datagrams from any other address are thrown away before
// ENet looks at them.
void hearOnly(Link* link, LinkPeer* peer);
// Everyone is heard again.
void hearEveryone(Link* link);
// Strangers are heard again on IPv4, where ENet sees them, so that they can be told why they
// cannot play; an IPv6 relay latched to the peer stays latched.
void hearStrangersToo(Link* link);
// Lets a peer go once what was sent to it has gone out.
void dropPeerLater(Link* link, LinkPeer* peer);

// The other machine's address and port, as a player would write them.
std::string peerName(const Link* link, const LinkPeer* peer);

// Bytes of datagrams sent and received through the link so far (ENet's headers included).
uint64_t bytesSent(const Link* link);
uint64_t bytesReceived(const Link* link);

}  // namespace net
