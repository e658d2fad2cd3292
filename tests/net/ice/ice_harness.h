// What the ICE tests share: links that stop themselves, a wait for a link's status, and a plain UDP
// socket on 127.0.0.1 that stands for a game's ENet.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/ice/ice.h"

namespace icetest {

struct LinkStop {
  void operator()(net::IceLink* link) const { net::stopIce(link); }
};
using LinkPtr = std::unique_ptr<net::IceLink, LinkStop>;

// Until the link reaches `kind` (true) or passes it, fails, or the time is up (false).
inline bool waitFor(const net::IceLink& link, net::IceStatus::Kind kind,
                    std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const net::IceStatus status = net::iceStatus(link);
    if (status.kind == kind) return true;
    if (status.kind == net::IceStatus::FAILED) return false;
    if (status.kind > kind && kind != net::IceStatus::FAILED) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct UdpSocket {
  int fd = -1;
  uint16_t port = 0;

  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket() { close(); }

  bool open() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port = ntohs(address.sin_port);
    return true;
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool sendTo(uint16_t to, const std::string& data) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(to);
    return sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address),
                  sizeof address) == static_cast<ssize_t>(data.size());
  }
  // One datagram, or nothing when none came in time; `from` gets the sender's port.
  std::optional<std::string> receive(std::chrono::milliseconds limit,
                                     uint16_t* from = nullptr) const {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    std::array<char, 65536> buffer{};
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0) return std::nullopt;
    if (from != nullptr) *from = ntohs(sender.sin_port);
    return std::string(buffer.data(), static_cast<size_t>(got));
  }
};

}  // namespace icetest
