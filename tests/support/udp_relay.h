// A UDP relay on 127.0.0.1 for network tests and benchmarks: whoever sends to its port first is
// its client, and everything goes on to the target port and back, through faults of our choosing
// (datagrams dropped, delayed with jitter, so reordered, and duplicated). It can also slip
// datagrams of its own into the stream, which the receiver then sees from the other side's
// address. One thread of its own; every wait on it is bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

struct RelayFaults {
  double dropChance = 0.0;       // of each datagram, each way
  double delayMs = 0.0;          // each way
  double jitterMs = 0.0;         // the delay is uniform in delayMs +- jitterMs
  double duplicateChance = 0.0;  // a second copy, with a delay of its own
  double noiseChance = 0.0;      // after a datagram, one of random bytes the same way
  uint32_t seed = 1;
};

struct RelayCounts {
  uint64_t toTargetBytes = 0;  // datagrams delivered to the target, in bytes
  uint64_t fromTargetBytes = 0;
  uint64_t toTargetDatagrams = 0;
  uint64_t fromTargetDatagrams = 0;
};

class UdpRelay {
 public:
  UdpRelay() = default;
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  // Starts relaying to 127.0.0.1:targetPort; false when the sockets can't be had.
  bool start(uint16_t targetPort, const RelayFaults& faults);
  void stop();
  // The port the client sends to.
  uint16_t port() const { return port_; }
  RelayCounts counts() const;
  // The faults from now on, while it runs (the dice go on as they were).
  void setFaults(const RelayFaults& faults);

 private:
  void run();

  int front_ = -1;  // the client's side
  int back_ = -1;   // the target's side, connected to it
  uint16_t port_ = 0;
  RelayFaults faults_;  // under mutex_ once running
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  RelayCounts counts_;
};

}  // namespace testsupport
