// Two headless games that meet by a code at a meeting point of the test's own (mosquitto on
// 127.0.0.1) and play over the ICE path: the same frames on both, the lines that name the code and
// the path; a player by address still plays the host that waits under a code; and each way a
// game by a code cannot begin, with its line and status 2.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/session.h"
#include "net_harness.h"
#include "support/meet_broker.h"

namespace {

using namespace std::chrono_literals;
using nettest::Process;

constexpr auto GAME_TIME = 60s;

bool brokerMissing() {
  return access(meettest::BROKER, X_OK) != 0;
}

std::string meetAt(uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The host waits under a code and on its port; the joining game comes by the code, or by the
// address, and both play the same frames until the host's player leaves.
TEST(GamesByACode, MeetAndPlayTheSameFrames) {
  if (brokerMissing()) GTEST_SKIP() << "no " << meettest::BROKER;
  meettest::Broker broker;
  ASSERT_TRUE(broker.start()) << broker.problem();
  for (const bool byCode : {true, false}) {
    SCOPED_TRACE(byCode ? "by the code" : "by the address");
    Process host = nettest::startIn(
        nettest::peerBinary(),
        {"--host", "0", "--meet", meetAt(broker.port()), "--frames", "--wander", "--ticks", "200"});
    const std::string code = nettest::waitForLine(
        host, "waiting for the other player \\(code ([0-9A-Z]{4}-[0-9A-Z]{4})\\)");
    ASSERT_FALSE(code.empty()) << host.errText;
    const std::string port = nettest::waitingPort(host);
    Process join =
        nettest::startIn(nettest::peerBinary(), {"--join", byCode ? code : "127.0.0.1:" + port,
                                                 "--meet", meetAt(broker.port()), "--frames"});
    nettest::waitForBoth(host, join, GAME_TIME);
    EXPECT_EQ(host.exitCode, 0) << host.errText;
    EXPECT_EQ(join.exitCode, 0) << join.errText;
    const std::vector<long> played = nettest::frameTicks(host.outText);
    EXPECT_GT(played.size(), 150u);
    EXPECT_EQ(nettest::frameTicks(join.outText), played);
    const bool hostDirect = host.errText.find(" (direct), input delay") != std::string::npos;
    const bool joinDirect = join.errText.find(" (direct), input delay") != std::string::npos;
    EXPECT_EQ(hostDirect, byCode) << host.errText;
    EXPECT_EQ(joinDirect, byCode) << join.errText;
    EXPECT_EQ(host.errText.find("127.0.0.1:" + std::to_string(broker.port())), std::string::npos)
        << "nothing said of the meeting point while it works";
  }
}

// A joiner by a code that nobody waits under, a meeting point that nobody runs, and a code with no
// meeting point named: each says why in one line and ends with status 2.
TEST(GamesByACode, ThatCannotBeginSayWhy) {
  if (brokerMissing()) GTEST_SKIP() << "no " << meettest::BROKER;
  meettest::Broker broker;
  ASSERT_TRUE(broker.start()) << broker.problem();
  const std::string nobodysPort = meetAt(meettest::freePort());
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"a code nobody waits under",
       {"--join", "KX7F-42QM", "--meet", meetAt(broker.port()), "--nobody-ms", "1500"},
       "no game waits under code KX7F-42QM"},
      {"no meeting point there, joining",
       {"--join", "KX7F-42QM", "--meet", nobodysPort},
       "cannot reach the meeting point " + nobodysPort},
      {"no meeting point there, hosting",
       {"--host", "0", "--meet", nobodysPort},
       "cannot reach the meeting point " + nobodysPort},
      {"no meeting point named",
       {"--join", "kx7f-42qm"},
       "KX7F-42QM is a code of a meeting point: name one with net.meet in the controls file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Process game = nettest::startIn(nettest::peerBinary(), c.args);
    const auto code = testsupport::waitForExit(game, 20s);
    ASSERT_TRUE(code.has_value()) << game.errText;
    EXPECT_EQ(*code, net::EXIT_NO_GAME);
    EXPECT_NE(game.errText.find("net_peer: " + c.says), std::string::npos) << game.errText;
  }
}

}  // namespace
