#include "net/link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/protocol.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr enet_uint8 CONTROL_CHANNEL = 0;
constexpr enet_uint8 TICKS_CHANNEL = 1;
constexpr size_t CHANNELS = 2;
// Connections the host keeps while it waits: the one who says hello first plays, the others
// (strangers, a second player) are refused. A stranger's half-open connections are let go after
// HALF_OPEN_LIMIT, so that a few of them cannot crowd a player out.
constexpr size_t HOST_PEERS = 32;
constexpr auto HALF_OPEN_LIMIT = std::chrono::milliseconds(3000);
// ENet gives up on a peer whose reliable packets go unacknowledged for long; on a lossy line that
// can take a game that still hears the other machine. The game's own silence limit decides who is
// gone, so ENet's is set far beyond it.
constexpr enet_uint32 PEER_TIMEOUT_LIMIT = 1024;
constexpr enet_uint32 PEER_TIMEOUT_MINIMUM_MS = 30000;
constexpr enet_uint32 PEER_TIMEOUT_MAXIMUM_MS = 60000;
// A relay latched to an IPv6 sender lets it go after this long without a word, so that a sender
// who never became a player doesn't keep the relay for itself.
constexpr auto RELAY_IDLE = std::chrono::seconds(3);
// One datagram of ENet's carrying one packet of ours, with room to spare.
constexpr size_t DATAGRAM_MAX = 1500;

// One IPv6 sender's way to our ENet host: a socket of its own on 127.0.0.1, so that ENet sees each
// sender as a peer of its own.
struct RelayRoute {
  int inner = -1;              // IPv4, on 127.0.0.1, facing our ENet host
  sockaddr_in innerAddress{};  // how our ENet host sees this sender
  sockaddr_in6 remote{};       // the sender
  bool latched = false;        // the sender plays: the route stays while the game lasts
  Clock::time_point opened;
  Clock::time_point lastHeard;
};

// A host keeps a route for each of this many IPv6 senders at once. A sender that does not become
// the player lets its route go after RELAY_IDLE without a word or ROUTE_LIFETIME in all, so that
// strangers, however often they send, cannot keep a player out for long.
constexpr int RELAY_ROUTES = 16;
constexpr auto ROUTE_LIFETIME = std::chrono::seconds(4);

// Datagrams between an IPv6 socket facing the other machines and our ENet host, on 127.0.0.1.
struct Relay {
  int outer = -1;        // IPv6, facing the other machines
  sockaddr_in enet{};    // where our ENet host is reached on 127.0.0.1
  bool joining = false;  // the joining side: one route, to the host, for good
  RelayRoute routes[RELAY_ROUTES];
};

struct Filter {
  const ENetHost* host = nullptr;
  ENetAddress only{};
};

// The intercept callback has no context of its own: the filters of the links that have one.
constexpr int MAX_FILTERS = 8;
Filter filters[MAX_FILTERS];

}  // namespace

struct Link {
  ENetHost* host = nullptr;
  // When each of the host's peers was first seen connecting but not connected; for the
  // half-open ones.
  std::vector<Clock::time_point> connectingSince;
  Delivery delivery = Delivery::UNSEQUENCED;
  bool listening = false;
  uint16_t port = 0;
  Relay relay;
  uint8_t data[MAX_PACKET_SIZE] = {};
};

namespace {

bool enetReady() {
  static const bool ready = enet_initialize() == 0;
  return ready;
}

int ENET_CALLBACK interceptStrangers(ENetHost* host, ENetEvent* /*event*/) {
  for (const Filter& filter : filters) {
    if (filter.host != host) continue;
    return host->receivedAddress.host == filter.only.host &&
                   host->receivedAddress.port == filter.only.port
               ? 0
               : 1;
  }
  return 0;
}

void forgetFilter(const ENetHost* host) {
  for (Filter& filter : filters) {
    if (filter.host == host) filter = Filter{};
  }
}

bool sameAddress(const sockaddr_in6& a, const sockaddr_in6& b) {
  return a.sin6_port == b.sin6_port &&
         std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int datagramSocket(int family) {
  const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd;
}

void closeRoute(RelayRoute& route) {
  if (route.inner >= 0) close(route.inner);
  route = RelayRoute{};
}

void closeRelay(Relay& relay) {
  if (relay.outer >= 0) close(relay.outer);
  for (RelayRoute& route : relay.routes) closeRoute(route);
  relay = Relay{};
}

// A route's IPv4 side: a socket on 127.0.0.1 that our ENet host talks to.
bool openRoute(RelayRoute& route, const sockaddr_in6& remote) {
  route.inner = datagramSocket(AF_INET);
  if (route.inner < 0) return false;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(route.inner, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(route.inner, reinterpret_cast<sockaddr*>(&route.innerAddress), &length) != 0) {
    closeRoute(route);
    return false;
  }
  route.remote = remote;
  route.opened = Clock::now();
  route.lastHeard = route.opened;
  return true;
}

// The host's relay: IPv6 only on the same port, so that IPv4 stays ENet's own.
void openHostRelay(Relay& relay, uint16_t port) {
  relay.outer = datagramSocket(AF_INET6);
  const int one = 1;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_any;
  if (relay.outer < 0 ||
      setsockopt(relay.outer, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0 ||
      bind(relay.outer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // No IPv6 here: the host waits on IPv4 alone.
    closeRelay(relay);
    return;
  }
  relay.enet = loopback(port);
}

// The route of a sender; a new one when it has none and there is room, after letting go of the
// routes whose senders went quiet or never became the player. Null when there is no room.
RelayRoute* routeOf(Relay& relay, const sockaddr_in6& from) {
  const Clock::time_point now = Clock::now();
  RelayRoute* free = nullptr;
  for (RelayRoute& route : relay.routes) {
    if (route.inner >= 0 && sameAddress(route.remote, from)) return &route;
    if (route.inner >= 0 && !route.latched && !relay.joining &&
        (now - route.lastHeard > RELAY_IDLE || now - route.opened > ROUTE_LIFETIME)) {
      closeRoute(route);
    }
    if (route.inner < 0 && free == nullptr) free = &route;
  }
  if (relay.joining || free == nullptr || !openRoute(*free, from)) return nullptr;
  return free;
}

// Copies what waits on either side of the relay to the other side.
void pumpRelay(Relay& relay) {
  if (relay.outer < 0) return;
  uint8_t datagram[DATAGRAM_MAX];
  for (;;) {
    sockaddr_in6 from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(relay.outer, datagram, sizeof datagram, 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) break;
    RelayRoute* route = routeOf(relay, from);
    if (route == nullptr) continue;
    route->lastHeard = Clock::now();
    sendto(route->inner, datagram, static_cast<size_t>(got), 0,
           reinterpret_cast<const sockaddr*>(&relay.enet), sizeof relay.enet);
  }
  for (RelayRoute& route : relay.routes) {
    if (route.inner < 0) continue;
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got = recvfrom(route.inner, datagram, sizeof datagram, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      if (!sameAddress(from, relay.enet)) continue;
      sendto(relay.outer, datagram, static_cast<size_t>(got), 0,
             reinterpret_cast<const sockaddr*>(&route.remote), sizeof route.remote);
    }
  }
}

// The route that carries a peer, or null for a peer of ENet's own (IPv4).
RelayRoute* routeOfPeer(Link& link, const ENetPeer* peer) {
  if (link.relay.outer < 0) return nullptr;
  for (RelayRoute& route : link.relay.routes) {
    if (route.inner >= 0 && peer->address.host == route.innerAddress.sin_addr.s_addr &&
        htons(peer->address.port) == route.innerAddress.sin_port) {
      return &route;
    }
  }
  return nullptr;
}

const RelayRoute* routeOfPeer(const Link& link, const ENetPeer* peer) {
  return routeOfPeer(const_cast<Link&>(link), peer);
}

void flush(Link& link) {
  enet_host_flush(link.host);
  pumpRelay(link.relay);
}

// Lets go of every peer that has been connecting for longer than HALF_OPEN_LIMIT without ever
// becoming connected: a stranger's CONNECT that never finishes holds a slot of ENet's until ENet's
// own, much longer, timeout.
void pruneHalfOpen(Link& link) {
  if (!link.listening) return;
  link.connectingSince.resize(link.host->peerCount);
  const Clock::time_point now = Clock::now();
  for (size_t i = 0; i < link.host->peerCount; ++i) {
    ENetPeer& peer = link.host->peers[i];
    const bool connecting = peer.state != ENET_PEER_STATE_DISCONNECTED &&
                            peer.state != ENET_PEER_STATE_CONNECTED &&
                            peer.state != ENET_PEER_STATE_DISCONNECT_LATER &&
                            peer.state != ENET_PEER_STATE_DISCONNECTING &&
                            peer.state != ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT &&
                            peer.state != ENET_PEER_STATE_ZOMBIE;
    if (!connecting) {
      link.connectingSince[i] = Clock::time_point{};
      continue;
    }
    if (link.connectingSince[i] == Clock::time_point{}) {
      link.connectingSince[i] = now;
    } else if (now - link.connectingSince[i] > HALF_OPEN_LIMIT) {
      enet_peer_reset(&peer);
      link.connectingSince[i] = Clock::time_point{};
    }
  }
}

ENetHost* createHost(const ENetAddress* address, size_t peers) {
  ENetHost* host = enet_host_create(address, peers, CHANNELS, 0, 0);
  if (host != nullptr) host->checksum = enet_crc32;
  return host;
}

// One line of text from a format; GCC 12 at -O3 takes chains of std::string + for overlapping
// copies, so the messages are formatted instead.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET6) {
    const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
    return format("[%s]:%u", text, unsigned{ntohs(six->sin6_port)});
  }
  const auto* four = reinterpret_cast<const sockaddr_in*>(address);
  inet_ntop(AF_INET, &four->sin_addr, text, sizeof text);
  return format("%s:%u", text, unsigned{ntohs(four->sin_port)});
}

void send(Link& link, LinkPeer* peer, enet_uint8 channel, const uint8_t* data, size_t size,
          enet_uint32 flags) {
  if (peer == nullptr) return;
  ENetPacket* packet = enet_packet_create(data, size, flags);
  if (packet == nullptr) return;
  if (enet_peer_send(reinterpret_cast<ENetPeer*>(peer), channel, packet) != 0) {
    enet_packet_destroy(packet);
  }
  flush(link);
}

}  // namespace

Link* listenOn(uint16_t port, Delivery delivery, std::string& error) {
  if (!enetReady()) {
    error = "the network library did not start";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  ENetHost* host = createHost(&address, HOST_PEERS);
  if (host == nullptr) {
    error = format("cannot wait on port %u: %s", unsigned{port}, std::strerror(errno));
    return nullptr;
  }
  ENetAddress bound{};
  if (enet_socket_get_address(host->socket, &bound) == 0) host->address = bound;
  Link* link = new Link;
  link->host = host;
  link->delivery = delivery;
  link->listening = true;
  link->port = host->address.port;
  openHostRelay(link->relay, link->port);
  return link;
}

Link* connectTo(const std::string& name, uint16_t port, Delivery delivery, std::string& error) {
  if (!enetReady()) {
    error = "the network library did not start";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    error = format("cannot find %s: %s", name.c_str(), gai_strerror(status));
    return nullptr;
  }
  // IPv4 where the name has it: ENet's own path, without the relay.
  const addrinfo* chosen = nullptr;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
    if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
  }
  if (chosen == nullptr) {
    freeaddrinfo(found);
    error = format("cannot find %s: no IPv4 or IPv6 address", name.c_str());
    return nullptr;
  }

  Link* link = new Link;
  link->delivery = delivery;
  ENetAddress target{};
  target.port = port;
  if (chosen->ai_family == AF_INET) {
    target.host = reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr.s_addr;
    link->host = createHost(nullptr, 1);
  } else {
    // ENet on 127.0.0.1 and a relay to the IPv6 address.
    ENetAddress local{};
    local.host = htonl(INADDR_LOOPBACK);
    local.port = 0;
    link->host = createHost(&local, 1);
    Relay& relay = link->relay;
    RelayRoute& route = relay.routes[0];
    ENetAddress bound{};
    sockaddr_in6 remote{};
    std::memcpy(&remote, chosen->ai_addr, sizeof remote);
    remote.sin6_port = htons(port);
    relay.outer = datagramSocket(AF_INET6);
    relay.joining = true;
    if (link->host == nullptr || enet_socket_get_address(link->host->socket, &bound) != 0 ||
        relay.outer < 0 || !openRoute(route, remote) ||
        connect(relay.outer, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
      error = format("cannot reach %s: %s", name.c_str(), std::strerror(errno));
      freeaddrinfo(found);
      closeLink(link);
      return nullptr;
    }
    relay.enet = loopback(bound.port);
    route.latched = true;
    target.host = route.innerAddress.sin_addr.s_addr;
    target.port = ntohs(route.innerAddress.sin_port);
  }
  freeaddrinfo(found);
  if (link->host == nullptr ||
      enet_host_connect(link->host, &target, CHANNELS, PROTOCOL_VERSION) == nullptr) {
    error = format("cannot reach %s: no connection could be started", name.c_str());
    closeLink(link);
    return nullptr;
  }
  flush(*link);
  return link;
}

void closeLink(Link* link) {
  if (link == nullptr) return;
  if (link->host != nullptr) {
    for (size_t i = 0; i < link->host->peerCount; ++i) {
      ENetPeer* peer = &link->host->peers[i];
      if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer, 0);
    }
    flush(*link);
    forgetFilter(link->host);
    enet_host_destroy(link->host);
  }
  closeRelay(link->relay);
  delete link;
}

uint16_t listeningPort(const Link* link) {
  return link->port;
}

LinkEvent nextEvent(Link* link, int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pumpRelay(link->relay);
    pruneHalfOpen(*link);
    ENetEvent event{};
    while (enet_host_service(link->host, &event, 0) > 0) {
      LinkEvent result;
      result.peer = reinterpret_cast<LinkPeer*>(event.peer);
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          // ENet's throttle drops unreliable packets when the round trip swings; ours carry
          // what the other machine must have, and are few: never throttle them.
          enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                       ENET_PEER_PACKET_THROTTLE_SCALE, 0);
          enet_peer_timeout(event.peer, PEER_TIMEOUT_LIMIT, PEER_TIMEOUT_MINIMUM_MS,
                            PEER_TIMEOUT_MAXIMUM_MS);
          result.kind = LinkEvent::CONNECTED;
          pumpRelay(link->relay);
          return result;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (RelayRoute* route = routeOfPeer(*link, event.peer);
              route != nullptr && link->listening) {
            closeRoute(*route);
          }
          result.kind = LinkEvent::GONE;
          return result;
        case ENET_EVENT_TYPE_RECEIVE: {
          const size_t size = event.packet->dataLength;
          const bool fits = size > 0 && size <= sizeof link->data;
          if (fits) std::memcpy(link->data, event.packet->data, size);
          enet_packet_destroy(event.packet);
          if (!fits) continue;
          result.kind = LinkEvent::DATA;
          result.data = link->data;
          result.size = size;
          return result;
        }
        default:
          break;
      }
    }
    // ENet's own replies (acknowledgements) went out in the service; the relay passes them on.
    pumpRelay(link->relay);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
    if (left.count() <= 0) return {};
    pollfd fds[2 + RELAY_ROUTES] = {{link->host->socket, POLLIN, 0}};
    nfds_t count = 1;
    if (link->relay.outer >= 0) {
      fds[count++] = {link->relay.outer, POLLIN, 0};
      for (const RelayRoute& route : link->relay.routes) {
        if (route.inner >= 0) fds[count++] = {route.inner, POLLIN, 0};
      }
    }
    // Rounded up, so that a wait of less than a millisecond sleeps instead of spinning; and never
    // long without a service, where ENet's own timers (resends, pings) run.
    const long waitMs = std::min<long>((left.count() + 999) / 1000, 50);
    poll(fds, count, static_cast<int>(waitMs));
  }
}

void sendControl(Link* link, LinkPeer* peer, const uint8_t* data, size_t size) {
  send(*link, peer, CONTROL_CHANNEL, data, size, ENET_PACKET_FLAG_RELIABLE);
}

void sendTicks(Link* link, LinkPeer* peer, const uint8_t* data, size_t size) {
  enet_uint32 flags = 0;
  if (link->delivery == Delivery::UNSEQUENCED) flags = ENET_PACKET_FLAG_UNSEQUENCED;
  if (link->delivery == Delivery::RELIABLE) flags = ENET_PACKET_FLAG_RELIABLE;
  send(*link, peer, TICKS_CHANNEL, data, size, flags);
}

void dropPeer(Link* link, LinkPeer* peer) {
  if (peer == nullptr) return;
  ENetPeer* enetPeer = reinterpret_cast<ENetPeer*>(peer);
  RelayRoute* route = routeOfPeer(*link, enetPeer);
  enet_peer_disconnect_now(enetPeer, 0);
  flush(*link);
  if (route != nullptr && link->listening) closeRoute(*route);
}

void hearOnly(Link* link, LinkPeer* peer) {
  const ENetPeer* enetPeer = reinterpret_cast<const ENetPeer*>(peer);
  if (RelayRoute* route = routeOfPeer(*link, enetPeer); route != nullptr) route->latched = true;
  forgetFilter(link->host);
  for (Filter& filter : filters) {
    if (filter.host == nullptr) {
      filter.host = link->host;
      filter.only = enetPeer->address;
      link->host->intercept = interceptStrangers;
      return;
    }
  }
}

void hearEveryone(Link* link) {
  forgetFilter(link->host);
  link->host->intercept = nullptr;
  if (link->relay.joining) return;
  for (RelayRoute& route : link->relay.routes) route.latched = false;
}

void hearStrangersToo(Link* link) {
  forgetFilter(link->host);
  link->host->intercept = nullptr;
}

void dropPeerLater(Link* link, LinkPeer* peer) {
  if (peer == nullptr) return;
  enet_peer_disconnect_later(reinterpret_cast<ENetPeer*>(peer), 0);
  flush(*link);
}

std::string peerName(const Link* link, const LinkPeer* peer) {
  const ENetPeer* enetPeer = reinterpret_cast<const ENetPeer*>(peer);
  if (const RelayRoute* route = routeOfPeer(*link, enetPeer); route != nullptr) {
    return addressText(reinterpret_cast<const sockaddr*>(&route->remote));
  }
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_addr.s_addr = enetPeer->address.host;
  four.sin_port = htons(enetPeer->address.port);
  return addressText(reinterpret_cast<const sockaddr*>(&four));
}

uint64_t bytesSent(const Link* link) {
  return link->host->totalSentData;
}

uint64_t bytesReceived(const Link* link) {
  return link->host->totalReceivedData;
}

}  // namespace net
