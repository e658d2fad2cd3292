// Whole games by a code across the internet as the NAT lab makes it (support/nat_lab.h): coturn
// and mosquitto in the world, on the meeting point's own configurations, and a replay in each of
// two homes behind their routers. Over each path (direct through two routers of the common kind,
// through the relay past two that give a new port for every destination, on the local addresses
// behind one router, direct over slow home links) the two machines play the same match, tick by
// tick; and each way a game by a code cannot begin ends with its line and status 2, the host
// waiting on for the one who knows its code.
//
// Root only (namespaces, nftables), and skipped without the lab's tools; the slow links need VDE's
// vde_switch and wirefilter (the kernel here may have no netem). Everything is torn down whatever
// happens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../net_harness.h"
#include "net/session.h"
#include "support/nat_lab.h"

namespace {

using namespace std::chrono_literals;
using natlab::Lab;
using natlab::Nat;
using testsupport::Process;

const std::string RELAY_ACCOUNT =
    natlab::TURN_USER + ":" + natlab::TURN_PASSWORD + "@" + natlab::RELAY;
const std::string CODE_LINE = "waiting for the other player \\(code ([0-9A-Z]{4}-[0-9A-Z]{4})\\)";

// Eleven seconds of the virtual clock for the host, a few hundred ticks of 30 ms: both tanks
// drive, turn and fire, and the host's ESC after the last step ends the game for both.
constexpr const char* HOST_SCRIPT =
    "300\n900 left up\n300 ctrl\n1200 right up\n600 down\n300 ctrl\n900 up\n1200 left\n"
    "600 ctrl up\n900 right\n1500 up\n300 ctrl\n1200 left up\n600\n";
constexpr const char* JOIN_SCRIPT =
    "600 up\n900 right up\n300 ctrl\n1200 left\n600 ctrl\n900 down\n1200 up right\n300 ctrl\n"
    "1500 left up\n600 ctrl\n1200 up\n3000 right\n";

// A player who presses nothing for a minute (after a script's end, ESC is held).
constexpr const char* IDLE_SCRIPT = "60000\n";

std::string skipReason(bool delay) {
  if (geteuid() != 0) return "network namespaces need root";
  const std::string missing = natlab::missingTools(true, delay);
  if (!missing.empty()) return "the lab needs " + missing + " on PATH";
  natlab::removeLeftovers();
  const std::string refused = natlab::namespacesRefused();
  return refused.empty() ? "" : "no network namespaces here: " + refused;
}

// A program of the build in a home, run from assets/ as the game runs.
Process& gameIn(Lab& lab, const std::string& home, const std::string& program,
                const std::vector<std::string>& args) {
  std::vector<std::string> command = {
      "sh", "-c", "cd \"$0\" && shift && exec \"$@\"", replaytest::assetsDir(), "--", program};
  command.insert(command.end(), args.begin(), args.end());
  return lab.spawnIn(home, command);
}

std::vector<std::string> servers(const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--meet", natlab::MEETING, "--relay", RELAY_ACCOUNT});
  return all;
}

std::string script(Lab& lab, const std::string& name, const char* text) {
  const std::string path = lab.folder.file(name);
  std::ofstream(path) << text;
  return path;
}

// What follows "playing COLOUR against " in a game's lines, up to ", input delay"; "" when none.
std::string playingAgainst(const Process& game, const char* colour) {
  const std::string start = std::string("replay: playing ") + colour + " against ";
  const size_t at = game.errText.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  const size_t end = game.errText.find(", input delay", from);
  return end == std::string::npos ? "" : game.errText.substr(from, end - from);
}

// The world with both servers (or the relay alone), router 1 and, unless both homes are behind
// it, router 2, all of `nat`'s kind; false with lab.problem when a step failed.
bool makeWorld(Lab& lab, Nat nat, bool oneRouter, bool broker = true) {
  return lab.world() && lab.relay() && (!broker || lab.broker()) && lab.router(1, nat) &&
         (oneRouter || lab.router(2, nat));
}

struct PathCase {
  const char* name;
  Nat nat;
  bool oneRouter;  // both homes behind router 1
  int delayMs;     // each way on each home's link; 0: none
  // What each game's line says it plays against: the start of the other's address and what
  // follows it.
  const char* hostSees;
  const char* joinSees;
  const char* path;
};

const std::string RELAYED = " (through the relay at " + natlab::RELAY + ")";

void playOver(const PathCase& c) {
  Lab lab;
  ASSERT_TRUE(makeWorld(lab, c.nat, c.oneRouter)) << lab.problem;
  const std::string hostHome = lab.home(1, 1, c.delayMs);
  const std::string joinHome = c.oneRouter ? lab.home(1, 2, c.delayMs) : lab.home(2, 1, c.delayMs);
  ASSERT_TRUE(!hostHome.empty() && !joinHome.empty()) << lab.problem;

  const std::string hostInputs = lab.folder.file("host.inputs");
  const std::string joinInputs = lab.folder.file("join.inputs");
  Process& host = gameIn(lab, hostHome, replaytest::replayBinary(),
                         servers({"--host", "0", "--write-inputs", hostInputs,
                                  script(lab, "host.script", HOST_SCRIPT)}));
  const std::string code = nettest::waitForLine(host, CODE_LINE, 20s);
  ASSERT_FALSE(code.empty()) << host.errText;
  Process& join = gameIn(lab, joinHome, replaytest::replayBinary(),
                         servers({"--join", code, "--write-inputs", joinInputs,
                                  script(lab, "join.script", JOIN_SCRIPT)}));
  nettest::waitForBoth(host, join, 120s);
  ASSERT_EQ(host.exitCode, 0) << host.errText;
  ASSERT_EQ(join.exitCode, 0) << join.errText;

  const std::string hostSees = playingAgainst(host, "green");
  const std::string joinSees = playingAgainst(join, "blue");
  EXPECT_EQ(hostSees.rfind(c.hostSees, 0), 0u) << host.errText;
  EXPECT_EQ(joinSees.rfind(c.joinSees, 0), 0u) << join.errText;
  for (const std::string& sees : {hostSees, joinSees}) {
    EXPECT_TRUE(std::string_view(sees).ends_with(c.path)) << sees;
  }
  // The relay's password is never said.
  for (const Process* game : {&host, &join}) {
    EXPECT_EQ(game->errText.find(natlab::TURN_PASSWORD), std::string::npos) << game->errText;
  }

  // The same match on both machines, tick by tick, with both players' keys in it: the one a
  // replay of those inputs on one machine plays.
  EXPECT_EQ(nettest::traceDifference(host.outText, join.outText), "");
  const std::string played = nettest::readText(hostInputs);
  EXPECT_EQ(played, nettest::readText(joinInputs));
  EXPECT_EQ(nettest::traceDifference(nettest::replayOfInputs(played), host.outText), "");
  const std::vector<TickInput> ticks = nettest::ticksOf(played);
  EXPECT_GT(ticks.size(), 300u);
  std::printf("[games] %s: green against %s, blue against %s, %zu ticks\n", c.name,
              hostSees.c_str(), joinSees.c_str(), ticks.size());
  EXPECT_TRUE(nettest::anyOf(ticks, COLOUR_GREEN)) << "the host's keys played green";
  EXPECT_TRUE(nettest::anyOf(ticks, COLOUR_BLUE)) << "the joining player's keys played blue";
}

TEST(GamesByACodeAcrossNats, PlayTheSameMatchOverEachPath) {
  if (const std::string why = skipReason(false); !why.empty()) GTEST_SKIP() << why;
  const PathCase cases[] = {
      {"two routers of the common kind", Nat::COMMON, false, 0,
       "203.0.113.12:", "203.0.113.11:", " (direct)"},
      {"two routers with a new port for every destination", Nat::SYMMETRIC, false, 0, "", "",
       RELAYED.c_str()},
      {"both homes behind one router", Nat::COMMON, true, 0,
       "10.0.1.12:", "10.0.1.11:", " (direct)"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    playOver(c);
  }
}

// 60 ms each way on each home's link: a round trip of 240 ms between the games, through the
// holes punched in two routers of the common kind.
TEST(GamesByACodeAcrossNats, PlayTheSameMatchOverSlowHomeLinks) {
  if (const std::string why = skipReason(true); !why.empty()) GTEST_SKIP() << why;
  playOver(
      {"slow home links", Nat::COMMON, false, 60, "203.0.113.12:", "203.0.113.11:", " (direct)"});
}

// Waits for a game that cannot begin and checks its line and status.
void expectNoGame(Process& game, const std::string& says) {
  const auto code = testsupport::waitForExit(game, 30s);
  ASSERT_TRUE(code.has_value()) << "still running: " << game.errText;
  EXPECT_EQ(*code, net::EXIT_NO_GAME) << game.errText;
  EXPECT_NE(game.errText.find("replay: " + says), std::string::npos) << game.errText;
}

// No meeting point runs in the world (its relay does): the host and the joiner by a code each say
// they cannot reach it.
TEST(GamesByACodeAcrossNats, WithoutTheMeetingPointSayTheyCannotReachIt) {
  if (const std::string why = skipReason(false); !why.empty()) GTEST_SKIP() << why;
  Lab lab;
  ASSERT_TRUE(makeWorld(lab, Nat::COMMON, false, false)) << lab.problem;
  const std::string hostHome = lab.home(1, 1);
  const std::string joinHome = lab.home(2, 1);
  ASSERT_TRUE(!hostHome.empty() && !joinHome.empty()) << lab.problem;
  const std::string idle = script(lab, "idle.script", IDLE_SCRIPT);
  Process& host = gameIn(lab, hostHome, replaytest::replayBinary(), servers({"--host", "0", idle}));
  Process& join =
      gameIn(lab, joinHome, replaytest::replayBinary(), servers({"--join", "KX7F-42QM", idle}));
  for (Process* game : {&host, &join}) {
    SCOPED_TRACE(game == &host ? "hosting" : "joining");
    expectNoGame(*game, "cannot reach the meeting point " + natlab::MEETING);
  }
}

// A host waits under its code in one home; in the other, a game that does not know the code
// cannot join: not by another code (nobody waits under it), nor by the host's addresses (its
// router lets nothing new in, and its home's address is not reachable from the world). The host
// waits on, and the player who has the code then plays it.
TEST(GamesByACodeAcrossNats, OnlyTheOneWhoKnowsTheCodeJoins) {
  if (const std::string why = skipReason(false); !why.empty()) GTEST_SKIP() << why;
  Lab lab;
  ASSERT_TRUE(makeWorld(lab, Nat::COMMON, false)) << lab.problem;
  const std::string hostHome = lab.home(1, 1);
  const std::string otherHome = lab.home(2, 1);
  ASSERT_TRUE(!hostHome.empty() && !otherHome.empty()) << lab.problem;

  Process& host = gameIn(lab, hostHome, replaytest::replayBinary(),
                         servers({"--host", "0", "--write-inputs", lab.folder.file("host.inputs"),
                                  script(lab, "host.script", HOST_SCRIPT)}));
  const std::string code = nettest::waitForLine(host, CODE_LINE, 20s);
  ASSERT_FALSE(code.empty()) << host.errText;
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty()) << host.errText;
  // A valid code, one letter away from the host's.
  std::string otherCode = code;
  otherCode[0] = otherCode[0] == 'A' ? 'B' : 'A';

  const std::string idle = script(lab, "idle.script", IDLE_SCRIPT);
  const struct {
    const char* name;
    std::vector<std::string> join;
    std::string says;
  } cases[] = {
      // The code's own limit, as a player meets it: "within 10 s".
      {"another code", {"--join", otherCode}, "no game waits under code " + otherCode},
      {"the host's public address",
       {"--join", "203.0.113.11:" + port},
       "cannot reach 203.0.113.11 port " + port + ": no game answers there"},
      {"the host's address at home",
       {"--join", "10.0.1.11:" + port},
       "cannot reach 10.0.1.11 port " + port},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.join;
    args.push_back(idle);
    Process& stranger = gameIn(lab, otherHome, replaytest::replayBinary(), servers(args));
    expectNoGame(stranger, c.says);
    testsupport::readOutput(host, 10ms);
    EXPECT_FALSE(host.exitCode.has_value()) << host.errText;
    EXPECT_EQ(host.errText.find("playing"), std::string::npos) << host.errText;
  }

  Process& join = gameIn(lab, otherHome, replaytest::replayBinary(),
                         servers({"--join", code, "--write-inputs", lab.folder.file("join.inputs"),
                                  script(lab, "join.script", JOIN_SCRIPT)}));
  nettest::waitForBoth(host, join, 120s);
  EXPECT_EQ(host.exitCode, 0) << host.errText;
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  EXPECT_EQ(nettest::traceDifference(host.outText, join.outText), "");
  EXPECT_NE(playingAgainst(join, "blue").find(" (direct)"), std::string::npos) << join.errText;
}

}  // namespace
