// One side of an ICE link as a program of its own, for the NAT tests: each side runs in a network
// namespace of its own, and a process can be in one only.
//
//   ice_peer --controlling|--controlled [--stun IP:PORT] [--turn USER@IP:PORT] [--pings N]
//
// The relay's password comes on the first line of stdin (so that it shows in no process list),
// when --turn is given. Then, on stdout, one line each:
//   description MS TEXT      once gathered: MS since the start, TEXT for the other side
// reads the other side's description as one line of stdin, and then
//   connected direct|relayed REMOTE MS     or     failed MS PROBLEM
// The controlling side then echoes every datagram that comes across back to the other side,
// until stdin closes. The controlled side sends N datagrams through the link, one at a time, each
// waiting for its echo, prints "rtt MEDIAN_US MIN_US MAX_US ANSWERED", and ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "net/ice/ice.h"

namespace {

using Clock = std::chrono::steady_clock;

bool splitHostPort(const std::string& text, std::string& host, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  port = static_cast<uint16_t>(std::stoi(text.substr(colon + 1)));
  return !host.empty() && port != 0;
}

long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int openLoopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Echoes what comes until stdin closes.
void echo(net::IceLink& link) {
  uint16_t port = 0;
  const int fd = openLoopback(port);
  if (fd < 0) return;
  net::iceDeliverTo(link, port);
  std::array<char, 65536> buffer{};
  for (;;) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(waits, 2, 1000) < 0) break;
    if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
      char ignored[256];
      if (read(0, ignored, sizeof ignored) <= 0) break;
    }
    if ((waits[0].revents & POLLIN) == 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got > 0) {
      sendto(fd, buffer.data(), static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from),
             length);
    }
  }
  close(fd);
}

void ping(net::IceLink& link, int count) {
  uint16_t port = 0;
  const int fd = openLoopback(port);
  if (fd < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(net::iceLocalPort(link));
  std::vector<long> rtts;
  std::array<char, 2048> buffer{};
  for (int i = 0; i < count; ++i) {
    // A game's datagram is of about this size.
    std::string payload = "ping " + std::to_string(i) + " ";
    payload.resize(100, '.');
    const Clock::time_point sent = Clock::now();
    sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    for (;;) {
      const long left = 1000 - msSince(sent);
      pollfd wait{fd, POLLIN, 0};
      if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
      if (got == static_cast<ssize_t>(payload.size()) &&
          std::memcmp(buffer.data(), payload.data(), payload.size()) == 0) {
        rtts.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count()));
        break;
      }
    }
  }
  close(fd);
  std::sort(rtts.begin(), rtts.end());
  if (rtts.empty()) {
    std::cout << "rtt 0 0 0 0" << std::endl;
  } else {
    std::cout << "rtt " << rtts[rtts.size() / 2] << " " << rtts.front() << " " << rtts.back() << " "
              << rtts.size() << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  net::IceServers servers;
  bool controlling = false;
  bool roleGiven = false;
  int pings = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--controlling" || arg == "--controlled") {
      controlling = arg == "--controlling";
      roleGiven = true;
    } else if (arg == "--stun" && splitHostPort(value, servers.stunHost, servers.stunPort)) {
      ++i;
    } else if (arg == "--turn" && value.find('@') != std::string::npos &&
               splitHostPort(value.substr(value.find('@') + 1), servers.turnHost,
                             servers.turnPort)) {
      servers.turnUser = value.substr(0, value.find('@'));
      ++i;
    } else if (arg == "--pings" && !value.empty()) {
      pings = std::stoi(value);
      ++i;
    } else {
      std::cerr << "ice_peer: cannot read " << arg << "\n";
      return 2;
    }
  }
  if (!roleGiven) {
    std::cerr << "ice_peer: --controlling or --controlled\n";
    return 2;
  }
  if (!servers.turnHost.empty() && !std::getline(std::cin, servers.turnPassword)) return 2;

  const Clock::time_point start = Clock::now();
  std::string error;
  net::IceLink* link = net::startIce(servers, controlling, error);
  if (link == nullptr) {
    std::cout << "failed 0 " << error << std::endl;
    return 1;
  }
  int status = 1;
  while (net::iceStatus(*link).kind == net::IceStatus::GATHERING) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::cout << "description " << msSince(start) << " " << net::iceLocalDescription(*link)
            << std::endl;
  std::string remote;
  if (std::getline(std::cin, remote) && net::iceTakeRemote(*link, remote)) {
    net::IceStatus now = net::iceStatus(*link);
    while (now.kind != net::IceStatus::CONNECTED && now.kind != net::IceStatus::FAILED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      now = net::iceStatus(*link);
    }
    if (now.kind == net::IceStatus::CONNECTED) {
      std::cout << "connected " << (now.path == net::IcePath::RELAYED ? "relayed" : "direct") << " "
                << now.remote << " " << msSince(start) << std::endl;
      if (controlling) {
        echo(*link);
      } else {
        ping(*link, pings);
      }
      status = 0;
    } else {
      std::cout << "failed " << msSince(start) << " " << now.problem << std::endl;
    }
  } else {
    std::cout << "failed " << msSince(start) << " cannot read the other side's description"
              << std::endl;
  }
  net::stopIce(link);
  return status;
}
