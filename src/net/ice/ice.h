// The path between two machines across the internet: ICE (RFC 5245) with STUN and TURN, through
// libnice's agent, on one stream of one component that carries datagrams. The game's ENet does not
// know of it: a UDP socket of the link on 127.0.0.1 stands for the other machine, and whatever ENet
// sends there goes across the pair the checks selected, whatever comes back goes to ENet.
//
// Each link runs libnice in a GMainLoop thread of its own; every call here may be made from the
// program's thread and none of them waits on the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

struct IceServers {
  std::string stunHost;  // "" for none
  uint16_t stunPort = 3478;
  std::string turnHost;  // "" for none
  uint16_t turnPort = 3478;
  std::string turnUser;
  std::string turnPassword;  // never printed, never logged
};

enum class IcePath { NONE, DIRECT, RELAYED };

struct IceStatus {
  enum Kind { GATHERING, READY, CHECKING, CONNECTED, FAILED } kind = GATHERING;
  IcePath path = IcePath::NONE;
  std::string remote;   // CONNECTED: the other machine's address as the pair reaches it
                        // ("203.0.113.7:40000", or the relay's "198.51.100.2:3478")
  std::string problem;  // FAILED: why, one line
};

struct IceLink;  // opaque; owns a GMainLoop thread

// controlling: the host's side. Starts gathering candidates at once.
IceLink* startIce(const IceServers& servers, bool controlling, std::string& error);
void stopIce(IceLink* link);  // null is fine
// Non-blocking; call as often as you like from the program's thread.
IceStatus iceStatus(const IceLink& link);
// READY or later: this side's description (ufrag, password, candidates) as one printable
// string of at most 4000 bytes, to hand to the other side.
std::string iceLocalDescription(const IceLink& link);
// The other side's description; false when it cannot be read. Checks begin.
bool iceTakeRemote(IceLink& link, const std::string& description);
// CONNECTED: datagrams flow between a loopback UDP socket of the link and the game's ENet.
// Joiner (ENet connects out): ENet connects to 127.0.0.1:iceLocalPort(link).
// Host (ENet listens on port P): call iceDeliverTo(link, P) once; the link then sends what
// comes from the other machine to 127.0.0.1:P from its loopback socket, and forwards what
// ENet answers to that socket across the pair.
uint16_t iceLocalPort(const IceLink& link);
void iceDeliverTo(IceLink& link, uint16_t enetPort);

// As startIce, with host candidates on the given local addresses only ("127.0.0.1") rather than
// on every interface's: for two links on one machine that must keep to the loopback.
IceLink* startIceOn(const IceServers& servers, bool controlling,
                    const std::vector<std::string>& hostAddresses, std::string& error);

}  // namespace net
