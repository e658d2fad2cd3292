// Network play over a bad line, through the test's own relay on 127.0.0.1: loss, long and growing
// round trips bend the game (it waits, it corrects) but never break it; and strangers who hold
// connections half open cannot keep a player out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/link.h"
#include "net_harness.h"
#include "support/udp_relay.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Process;

struct Line {
  const char* name;
  testsupport::RelayFaults faults;
  int ticks;  // the joining player leaves with ESC at this tick
  // After this long, the line changes to `later` (a zero duration: it never does).
  std::chrono::milliseconds changeAfter;
  testsupport::RelayFaults later;
};

testsupport::RelayFaults faults(double dropChance, double oneWayMs, uint32_t seed) {
  testsupport::RelayFaults f;
  f.dropChance = dropChance;
  f.delayMs = oneWayMs;
  f.jitterMs = oneWayMs / 10.0;
  f.seed = seed;
  return f;
}

void PrintTo(const Line& line, std::ostream* out) {
  *out << line.name;
}

class BadLine : public ::testing::TestWithParam<Line> {};

// Both games play the whole way on the real clock and end together with ESC, status 0.
TEST_P(BadLine, BendsButNeverBreaks) {
  const Line& line = GetParam();
  Process host =
      nettest::startIn(nettest::peerBinary(), {"--host", "0", "--real-clock", "--wander"});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty()) << host.errText;
  testsupport::UdpRelay relay;
  ASSERT_TRUE(relay.start(static_cast<uint16_t>(std::stoi(port)), line.faults));
  Process join = nettest::startIn(
      nettest::peerBinary(), {"--join", "127.0.0.1:" + std::to_string(relay.port()), "--real-clock",
                              "--wander", "--ticks", std::to_string(line.ticks)});
  if (line.changeAfter.count() > 0) {
    std::this_thread::sleep_for(line.changeAfter);
    relay.setFaults(line.later);
  }
  const auto limit = std::chrono::milliseconds(line.ticks * 30 * 3) + 30s;
  nettest::waitForBoth(host, join, limit);
  relay.stop();
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  EXPECT_EQ(host.exitCode, 0) << host.errText;
  EXPECT_NE(join.errText.find("input delay 0 ticks"), std::string::npos) << join.errText;
  EXPECT_EQ(join.errText.find("left"), std::string::npos) << join.errText;
  testsupport::stop(host);
  testsupport::stop(join);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadLine,
    ::testing::Values(Line{"QuarterLostForFortySeconds", faults(0.25, 30, 5), 1333, 0ms, {}},
                      Line{"RoundTrip300", faults(0.0, 150, 6), 300, 0ms, {}},
                      Line{"RoundTrip600", faults(0.0, 300, 7), 300, 0ms, {}},
                      Line{"RoundTripGrowsFrom60To150", faults(0.0, 30, 8), 400, 4000ms,
                           faults(0.0, 75, 8)}),
    [](const ::testing::TestParamInfo<Line>& param) { return std::string(param.param.name); });

// Connections that a stranger opens and never finishes hold none of the host's room for long:
// after forty of them a player still joins within five seconds.
TEST(Strangers, HalfOpenConnectionsCannotKeepAPlayerOut) {
  Process host =
      nettest::startIn(nettest::peerBinary(), {"--host", "0", "--real-clock", "--wander"});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty()) << host.errText;
  std::vector<net::Link*> halfOpen;
  for (int k = 0; k < 40; ++k) {
    std::string error;
    // Its CONNECT goes out at once; nothing here ever services the link again, so the host's
    // answer is never acknowledged.
    net::Link* link = net::connectTo("127.0.0.1", static_cast<uint16_t>(std::stoi(port)),
                                     net::Delivery::UNSEQUENCED, error);
    ASSERT_NE(link, nullptr) << error;
    halfOpen.push_back(link);
  }
  std::this_thread::sleep_for(200ms);
  const auto from = std::chrono::steady_clock::now();
  Process join = nettest::startIn(nettest::peerBinary(),
                                  {"--join", "127.0.0.1:" + port, "--real-clock", "--ticks", "60"});
  EXPECT_GE(nettest::inputDelay(join), 0) << join.errText;
  EXPECT_LE(std::chrono::steady_clock::now() - from, 5s);
  nettest::waitForBoth(host, join, 20s);
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  for (net::Link* link : halfOpen) net::closeLink(link);
  testsupport::stop(host);
  testsupport::stop(join);
}

// A stranger who sends a datagram to the host's IPv6 port every half second, from one port and
// from another, never holds the host's IPv6 side for itself: a player joins over IPv6 all the same.
TEST(Strangers, AnIPv6SenderCannotKeepAPlayerOut) {
  const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 loop{};
  loop.sin6_family = AF_INET6;
  loop.sin6_addr = in6addr_loopback;
  const bool ipv6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loop), sizeof loop) == 0;
  if (probe >= 0) close(probe);
  if (!ipv6) GTEST_SKIP() << "no IPv6 loopback here";

  Process host =
      nettest::startIn(nettest::peerBinary(), {"--host", "0", "--real-clock", "--wander"});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty()) << host.errText;
  std::atomic<bool> running{true};
  std::thread stranger([&running, &port] {
    int sockets[2] = {socket(AF_INET6, SOCK_DGRAM, 0), socket(AF_INET6, SOCK_DGRAM, 0)};
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(static_cast<uint16_t>(std::stoi(port)));
    const char junk[] = "not a game";
    for (int k = 0; running; ++k) {
      sendto(sockets[k % 2], junk, sizeof junk, 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
      std::this_thread::sleep_for(250ms);
    }
    for (const int fd : sockets) close(fd);
  });
  std::this_thread::sleep_for(600ms);
  const auto from = std::chrono::steady_clock::now();
  Process join = nettest::startIn(nettest::peerBinary(),
                                  {"--join", "[::1]:" + port, "--real-clock", "--ticks", "60"});
  EXPECT_GE(nettest::inputDelay(join), 0) << join.errText;
  EXPECT_LE(std::chrono::steady_clock::now() - from, 5s);
  nettest::waitForBoth(host, join, 20s);
  running = false;
  stranger.join();
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  testsupport::stop(host);
  testsupport::stop(join);
}

}  // namespace
