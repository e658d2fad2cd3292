/*
 * Passes datagrams between two loopback sockets on one background thread, holding each copy in a
 * queue until it falls due. start() opens the sockets and launches run(), which reads both
 * sockets, rolls the faults for what came in and sends what is due. The mutex guards the faults
 * and the counts, which other threads may touch meanwhile; the queue, the dice and the client's
 * address are run()'s locals and need no lock.
 */
#include "support/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <queue>
#include <random>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

struct Due {
  Clock::time_point when;
  bool toTarget;
  std::vector<uint8_t> bytes;
  // With std::greater in run()'s queue this puts the earliest due time on top, so a datagram with
  // a shorter delay overtakes one that arrived before it.
  bool operator>(const Due& other) const { return when > other.when; }
};

}  // namespace

UdpRelay::~UdpRelay() {
  stop();
}

bool UdpRelay::start(uint16_t targetPort, const RelayFaults& faults) {
  faults_ = faults;
  front_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  back_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port, which getsockname() reads back below for port().
  sockaddr_in any = loopback(0);
  const sockaddr_in target = loopback(targetPort);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (front_ < 0 || back_ < 0 || bind(front_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      connect(back_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    stop();
    return false;
  }
  port_ = ntohs(bound.sin_port);
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void UdpRelay::stop() {
  // The loop notices the flag after a wait of at most 5 ms. Joining before closing keeps run() off
  // closed descriptors, and the -1s make a second call harmless.
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (front_ >= 0) close(front_);
  if (back_ >= 0) close(back_);
  front_ = back_ = -1;
}

void UdpRelay::setFaults(const RelayFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  // run() seeds its dice once, at its start, so the stored seed stays the one in use.
  const uint32_t seed = faults_.seed;
  faults_ = faults;
  faults_.seed = seed;
}

RelayCounts UdpRelay::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void UdpRelay::run() {
  std::mt19937 dice(faults_.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> queue;
  sockaddr_in client{};
  bool clientKnown = false;

  const auto schedule = [&](bool toTarget, std::vector<uint8_t> bytes) {
    RelayFaults faults;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      faults = faults_;
    }
    if (unit(dice) < faults.dropChance) return;
    const int copies = unit(dice) < faults.duplicateChance ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      // With delayMs 10, jitterMs 4 and a roll of 0.25 the delay is 10 + 4 * -0.5 = 8 ms; a jitter
      // larger than the delay is cut off at 0.
      const double ms = std::max(0.0, faults.delayMs + faults.jitterMs * (2.0 * unit(dice) - 1.0));
      queue.push({Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000.0)),
                  toTarget, bytes});
    }
    if (unit(dice) < faults.noiseChance) {
      std::vector<uint8_t> noise(1 + dice() % 200);
      for (uint8_t& byte : noise) byte = static_cast<uint8_t>(dice());
      // Due at once, so noise can arrive ahead of the delayed datagram that set it off.
      queue.push({Clock::now(), toTarget, std::move(noise)});
    }
  };

  while (running_) {
    int timeoutMs = 5;
    if (!queue.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().when - Clock::now());
      // An overdue datagram gives a negative remainder, which poll() would take as waiting without
      // end.
      timeoutMs = static_cast<int>(std::clamp<long>(left.count(), 0, 5));
    }
    pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    uint8_t buffer[2048];
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          recvfrom(front_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      if (!clientKnown) {
        client = from;
        clientKnown = true;
      }
      if (from.sin_port != client.sin_port || from.sin_addr.s_addr != client.sin_addr.s_addr) {
        continue;
      }
      schedule(true, std::vector<uint8_t>(buffer, buffer + got));
    }
    for (;;) {
      const ssize_t got = recv(back_, buffer, sizeof buffer, 0);
      if (got < 0) break;
      schedule(false, std::vector<uint8_t>(buffer, buffer + got));
    }
    while (!queue.empty() && queue.top().when <= Clock::now()) {
      const Due& due = queue.top();
      ssize_t put = -1;
      if (due.toTarget) {
        put = send(back_, due.bytes.data(), due.bytes.size(), 0);
      } else if (clientKnown) {
        put = sendto(front_, due.bytes.data(), due.bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&client), sizeof client);
      }
      // Failed sends and empty datagrams are not counted, but they leave the queue all the same.
      if (put > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        (due.toTarget ? counts_.toTargetBytes : counts_.fromTargetBytes) +=
            static_cast<uint64_t>(put);
        ++(due.toTarget ? counts_.toTargetDatagrams : counts_.fromTargetDatagrams);
      }
      queue.pop();
    }
  }
}

}  // namespace testsupport
