// The ICE link across the internet as the test makes it: network namespaces for a "world" that
// runs coturn (STUN and TURN) and for home routers that masquerade their homes behind one public
// address each, with nftables, and a peer program in each home. Routers of the common kind let the
// two homes through to each other directly; routers that give a new port for every destination
// send them through the relay; two homes behind one router meet on their local addresses; and a
// relay that refuses the password ends both sides with a line that says so.
//
// Root only (namespaces, nftables), and skipped without ip, nft, ss or turnserver. The lab
// (support/nat_lab.h) removes everything it made whatever happens, and what a crashed earlier run
// left, at the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/nat_lab.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using natlab::Lab;
using natlab::Nat;
using natlab::TURN_PASSWORD;
using natlab::TURN_USER;
using natlab::words;
using testsupport::Process;

const std::string RELAY_IP = natlab::WORLD_IP;
const std::string RELAY = natlab::RELAY;
const char* const PEER = OKLOPNIK_ICE_PEER;

// The rest of the first line of `text` that begins with `start`, or nothing.
std::optional<std::string> lineAfter(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  }
  return std::nullopt;
}

Process& peer(Lab& lab, const std::string& home, bool controlling) {
  return lab.spawnIn(home,
                     {PEER, controlling ? "--controlling" : "--controlled", "--stun", RELAY,
                      "--turn", TURN_USER + "@" + RELAY, "--pings", "200"},
                     true);
}

struct Side {
  long gatheredMs = -1;
  std::string description;
  std::string outcome;  // "connected" or "failed"
  std::string path;     // connected: "direct" or "relayed"
  std::string remote;
  long doneMs = -1;
  std::string problem;  // failed: the line
};

// The peer's lines once it has connected or failed.
Side readSide(Process& peer) {
  Side side;
  std::vector<std::string> parts;
  if (auto line = lineAfter(peer.outText, "description ")) {
    const size_t space = line->find(' ');
    side.gatheredMs = std::stol(line->substr(0, space));
    side.description = line->substr(space + 1);
  }
  if (auto line = lineAfter(peer.outText, "connected ")) {
    parts = words(*line);
    if (parts.size() == 3) {
      side.outcome = "connected";
      side.path = parts[0];
      side.remote = parts[1];
      side.doneMs = std::stol(parts[2]);
    }
  } else if (auto failed = lineAfter(peer.outText, "failed ")) {
    side.outcome = "failed";
    const size_t space = failed->find(' ');
    side.doneMs = std::stol(failed->substr(0, space));
    side.problem = failed->substr(space + 1);
  }
  return side;
}

struct Case {
  const char* name;
  Nat nat;
  bool oneRouter;  // both homes behind router 1
  const char* password;
  const char* outcome;  // "connected" or "failed"
  const char* path;     // when connected
};

struct Outcome {
  Side host;
  Side join;
  long medianRttUs = 0;
  long answered = 0;
};

// Makes the case's world, runs a peer in each home, swaps their descriptions as the meeting would,
// and reads what each says.
void playCase(const Case& c, Outcome& outcome) {
  Lab lab;
  ASSERT_TRUE(lab.world() && lab.relay() && lab.router(1, c.nat) &&
              (c.oneRouter || lab.router(2, c.nat)))
      << lab.problem;
  const std::string hostHome = lab.home(1, 1);
  const std::string joinHome = c.oneRouter ? lab.home(1, 2) : lab.home(2, 1);
  ASSERT_TRUE(!hostHome.empty() && !joinHome.empty()) << lab.problem;

  Process& host = peer(lab, hostHome, true);
  Process& join = peer(lab, joinHome, false);
  ASSERT_GT(host.pid, 0);
  ASSERT_GT(join.pid, 0);
  ASSERT_TRUE(testsupport::sendLine(host, c.password));
  ASSERT_TRUE(testsupport::sendLine(join, c.password));
  ASSERT_TRUE(testsupport::waitForOutput(host, "\n", 15s)) << host.errText;
  ASSERT_TRUE(testsupport::waitForOutput(join, "\n", 15s)) << join.errText;
  outcome.host = readSide(host);
  outcome.join = readSide(join);
  ASSERT_FALSE(outcome.host.description.empty()) << host.outText << host.errText;
  ASSERT_FALSE(outcome.join.description.empty()) << join.outText << join.errText;
  EXPECT_LE(outcome.host.description.size(), 4000u);
  EXPECT_EQ(outcome.host.description.find(TURN_PASSWORD), std::string::npos);

  ASSERT_TRUE(testsupport::sendLine(host, outcome.join.description));
  ASSERT_TRUE(testsupport::sendLine(join, outcome.host.description));
  // The checks end within the link's own limit, whatever they find.
  const size_t from = host.outText.size();
  EXPECT_TRUE(testsupport::waitForOutput(host, "connected ", 30s, from) ||
              host.outText.find("failed ", from) != std::string::npos)
      << host.outText;
  const bool joinDone = testsupport::waitForOutput(join, "rtt ", 30s) ||
                        join.outText.find("failed ") != std::string::npos;
  EXPECT_TRUE(joinDone) << join.outText;
  testsupport::closeFd(host.in);
  testsupport::waitForExit(host, 10s);
  testsupport::waitForExit(join, 10s);
  outcome.host = readSide(host);
  outcome.join = readSide(join);
  if (auto rtt = lineAfter(join.outText, "rtt ")) {
    const std::vector<std::string> figures = words(*rtt);
    if (figures.size() == 4) {
      outcome.medianRttUs = std::stol(figures[0]);
      outcome.answered = std::stol(figures[3]);
    }
  }
  // libnice and GLib keep quiet: a game's stderr is its player's.
  EXPECT_EQ(host.errText, "");
  EXPECT_EQ(join.errText, "");
  for (const std::string& text : {host.outText, join.outText}) {
    EXPECT_EQ(text.find(TURN_PASSWORD), std::string::npos);
  }
}

TEST(IceAcrossNats, EndsAsEachKindOfRouterAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  const std::string missing = natlab::missingTools(false, false);
  if (!missing.empty()) GTEST_SKIP() << "the NAT test needs " << missing << " on PATH";
  natlab::removeLeftovers();
  if (const std::string refused = natlab::namespacesRefused(); !refused.empty()) {
    GTEST_SKIP() << "no network namespaces here: " << refused;
  }

  const Case cases[] = {
      {"two routers of the common kind", Nat::COMMON, false, TURN_PASSWORD.c_str(), "connected",
       "direct"},
      {"two routers with a new port for every destination", Nat::SYMMETRIC, false,
       TURN_PASSWORD.c_str(), "connected", "relayed"},
      {"both homes behind one router", Nat::COMMON, true, TURN_PASSWORD.c_str(), "connected",
       "direct"},
      {"a relay that refuses the password, routers with a new port for every destination",
       Nat::SYMMETRIC, false, "not-the-password", "failed", ""},
  };
  long directRtt = 0;
  long relayedRtt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    playCase(c, outcome);
    for (const Side* side : {&outcome.host, &outcome.join}) {
      EXPECT_EQ(side->outcome, c.outcome) << side->problem;
      EXPECT_EQ(side->path, c.path) << side->remote;
    }
    if (std::string(c.outcome) == "connected") {
      EXPECT_GE(outcome.answered, 190) << "of 200 datagrams through the link";
    }
    if (std::string(c.name) == cases[0].name) {
      // Each sees the other's router: the public addresses, hole punched.
      EXPECT_EQ(outcome.host.remote.rfind("203.0.113.12:", 0), 0u) << outcome.host.remote;
      EXPECT_EQ(outcome.join.remote.rfind("203.0.113.11:", 0), 0u) << outcome.join.remote;
      directRtt = outcome.medianRttUs;
    } else if (std::string(c.path) == "relayed") {
      // The relay's address is the far end of the pair for at least the side whose other
      // speaks from the relay.
      EXPECT_TRUE(outcome.host.remote.rfind(RELAY_IP + ":", 0) == 0 ||
                  outcome.join.remote.rfind(RELAY_IP + ":", 0) == 0)
          << outcome.host.remote << " " << outcome.join.remote;
      relayedRtt = outcome.medianRttUs;
    } else if (c.oneRouter) {
      EXPECT_EQ(outcome.host.remote.rfind("10.0.1.12:", 0), 0u) << outcome.host.remote;
      EXPECT_EQ(outcome.join.remote.rfind("10.0.1.11:", 0), 0u) << outcome.join.remote;
    } else {
      for (const Side* side : {&outcome.host, &outcome.join}) {
        EXPECT_NE(side->problem.find("relay at " + RELAY), std::string::npos) << side->problem;
        EXPECT_NE(side->problem.find("wrong user or password"), std::string::npos) << side->problem;
      }
    }
    // For the bench: from the start of each link to its connection (or its failure), and the
    // round trip of a 100-byte datagram through both bridges and the pair.
    std::printf(
        "[ice] %s: %s %s, host %ld ms (gathered %ld ms), joiner %ld ms (gathered %ld ms), "
        "round trip %ld us\n",
        c.name, outcome.host.outcome.c_str(), outcome.host.path.c_str(), outcome.host.doneMs,
        outcome.host.gatheredMs, outcome.join.doneMs, outcome.join.gatheredMs, outcome.medianRttUs);
  }
  if (directRtt > 0 && relayedRtt > 0) {
    std::printf("[ice] the relay adds %ld us to the round trip (%ld against %ld us)\n",
                relayedRtt - directRtt, relayedRtt, directRtt);
  }
}

}  // namespace
