// Two headless games over the loopback, as two machines would play: the same trace on both, and the
// trace replay gives for the two players' keys together; the same through a relay that loses,
// delays, repeats and reorders; and every way the game may fail to begin or end early.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/link.h"
#include "net/protocol.h"
#include "net/session.h"
#include "net_harness.h"
#include "support/udp_relay.h"

namespace {

using namespace std::chrono_literals;
using nettest::Process;
using testsupport::Clock;

constexpr auto GAME_TIME = 60s;

// Green fires at the bird at once, so the first match ends; blue starts the next one from the
// result screen; both drive and fire in the second; the host's script ends first, with ESC.
constexpr const char* HOST_SCRIPT =
    "30\n240 ctrl\n660\n300 left up\n210 ctrl\n390 right\n300 down\n";
// The joining player drives blue with green's keys as well as its own.
constexpr const char* JOIN_SCRIPT = "900\n60 space\n300 up left\n300 ctrl\n300 g r\n600 a\n";

struct Pair {
  Process host;
  Process join;
  int delay = -1;
  // Every tick's inputs as each machine played them (replay's --write-inputs).
  std::string hostInputs;
  std::string joinInputs;
};

std::string scriptFile(replaytest::TempDir& dir, const std::string& name, const char* text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

// How the joining game reaches the host, and what else goes on while they play.
struct Plan {
  std::string hostScript = HOST_SCRIPT;
  std::string joinScript = JOIN_SCRIPT;
  std::string joinHost = "127.0.0.1";
  // The port the joining game is given for the host's; the host's own when not set.
  std::function<uint16_t(uint16_t)> route;
  std::function<void(uint16_t)> whilePlaying;
};

// Runs both replays to their end.
Pair playPair(const Plan& plan) {
  replaytest::TempDir dir;
  Pair pair;
  const std::string hostScript = scriptFile(dir, "host.script", plan.hostScript.c_str());
  const std::string joinScript = scriptFile(dir, "join.script", plan.joinScript.c_str());
  const std::string hostInputs = dir.file("host.inputs");
  const std::string joinInputs = dir.file("join.inputs");
  pair.host = nettest::startIn(replaytest::replayBinary(),
                               {"--host", "0", "--write-inputs", hostInputs, hostScript});
  const std::string port = nettest::waitingPort(pair.host);
  EXPECT_FALSE(port.empty()) << pair.host.errText;
  if (port.empty()) return pair;
  const uint16_t hostPort = static_cast<uint16_t>(std::stoi(port));
  const uint16_t target = plan.route ? plan.route(hostPort) : hostPort;
  pair.join = nettest::startIn(replaytest::replayBinary(),
                               {"--join", plan.joinHost + ":" + std::to_string(target),
                                "--write-inputs", joinInputs, joinScript});
  if (plan.whilePlaying) plan.whilePlaying(hostPort);
  nettest::waitForBoth(pair.host, pair.join, GAME_TIME);
  EXPECT_EQ(pair.join.exitCode, 0) << pair.join.errText;
  EXPECT_EQ(pair.host.exitCode, 0) << pair.host.errText;
  pair.delay = nettest::inputDelay(pair.host);
  EXPECT_EQ(nettest::inputDelay(pair.join), pair.delay);
  pair.hostInputs = nettest::readText(hostInputs);
  pair.joinInputs = nettest::readText(joinInputs);
  return pair;
}

// Both machines played the same inputs, tick by tick, and the same match: the one a replay of
// those inputs on one machine plays. The first ticks, before the first inputs sampled have come
// through the delay, play nothing; then both players' keys play their own tanks.
void expectTheJoinedScriptsTrace(const Pair& pair) {
  ASSERT_GE(pair.delay, 0);
  EXPECT_EQ(nettest::traceDifference(pair.host.outText, pair.join.outText), "");
  EXPECT_EQ(pair.hostInputs, pair.joinInputs);
  const std::vector<TickInput> ticks = nettest::ticksOf(pair.hostInputs);
  ASSERT_GT(ticks.size(), static_cast<size_t>(pair.delay));
  for (int t = 0; t < pair.delay; ++t) {
    EXPECT_TRUE(nettest::nothingIn(ticks[static_cast<size_t>(t)])) << "tick " << t;
  }
  EXPECT_TRUE(nettest::anyOf(ticks, COLOUR_GREEN)) << "the host's keys played green";
  EXPECT_TRUE(nettest::anyOf(ticks, COLOUR_BLUE)) << "the joining player's keys played blue";
  const std::string expected = nettest::replayOfInputs(pair.hostInputs);
  EXPECT_EQ(nettest::traceDifference(expected, pair.host.outText), "");
  // The scripts did what they are for: a match ended and the next one was played.
  EXPECT_NE(pair.host.outText.find("\"result\""), std::string::npos);
  EXPECT_NE(pair.host.outText.find("\"blueShots\":[[0"), std::string::npos);
}

TEST(NetworkGames, TwoGamesPlayWhatReplayPlaysForBothPlayersKeys) {
  for (const char* address : {"127.0.0.1", "[::1]", "localhost"}) {
    SCOPED_TRACE(address);
    Plan plan;
    plan.joinHost = address;
    const Pair pair = playPair(plan);
    expectTheJoinedScriptsTrace(pair);
    // One line names the other machine and the delay on each side; nothing else is said.
    EXPECT_NE(pair.join.errText.find("replay: playing blue against "), std::string::npos);
    EXPECT_NE(pair.host.errText.find("replay: playing green against "), std::string::npos);
    EXPECT_EQ(std::count(pair.join.errText.begin(), pair.join.errText.end(), '\n'), 1)
        << pair.join.errText;
    EXPECT_EQ(std::count(pair.host.errText.begin(), pair.host.errText.end(), '\n'), 2)
        << pair.host.errText;
  }
}

TEST(NetworkGames, ARelayThatLosesDelaysRepeatsAndReordersChangesNothing) {
  testsupport::UdpRelay relay;
  testsupport::RelayFaults faults;
  faults.dropChance = 0.10;
  faults.delayMs = 50;
  faults.jitterMs = 20;
  faults.duplicateChance = 0.05;
  faults.seed = 18;
  Plan plan;
  plan.route = [&](uint16_t port) -> uint16_t {
    return relay.start(port, faults) ? relay.port() : 0;
  };
  const Pair pair = playPair(plan);
  relay.stop();
  expectTheJoinedScriptsTrace(pair);
  // A round trip of 100 ms and more, played at once on guesses of the other's keys, corrected
  // when they came.
  EXPECT_EQ(pair.delay, 0);
  const testsupport::RelayCounts counts = relay.counts();
  EXPECT_GT(counts.toTargetDatagrams, 30u);
  EXPECT_GT(counts.fromTargetDatagrams, 30u);
}

// --- Ends that are not ESC

// A host and a player on the real clock that play until stopped.
struct RealPair {
  Process host;
  Process join;
  RealPair(std::vector<std::string> hostArgs = {}, std::vector<std::string> joinArgs = {}) {
    std::vector<std::string> args = {"--host", "0", "--real-clock", "--wander"};
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    host = nettest::startIn(nettest::peerBinary(), args);
    port = nettest::waitingPort(host);
    args = {"--join", "127.0.0.1:" + port, "--real-clock", "--wander"};
    args.insert(args.end(), joinArgs.begin(), joinArgs.end());
    join = nettest::startIn(nettest::peerBinary(), args);
  }
  ~RealPair() {
    testsupport::stop(host);
    testsupport::stop(join);
  }
  std::string port;
};

TEST(NetworkGames, TheOneWhoStaysSaysTheOtherLeftWithinFourSeconds) {
  for (const bool killHost : {false, true}) {
    SCOPED_TRACE(killHost ? "the host killed" : "the player killed");
    RealPair pair;
    ASSERT_GE(nettest::inputDelay(pair.host), 0);
    ASSERT_GE(nettest::inputDelay(pair.join), 0);
    std::this_thread::sleep_for(500ms);
    Process& killed = killHost ? pair.host : pair.join;
    Process& stays = killHost ? pair.join : pair.host;
    kill(killed.pid, SIGKILL);
    const Clock::time_point killedAt = Clock::now();
    EXPECT_EQ(testsupport::waitForExit(stays, 10s), 3);
    EXPECT_LE(Clock::now() - killedAt, 4s);
    EXPECT_NE(stays.errText.find("net_peer: the other player left\n"), std::string::npos)
        << stays.errText;
  }
}

TEST(NetworkGames, AHostThatWaitsLeavesOnEsc) {
  replaytest::TempDir dir;
  // An empty script: ESC is held from the start, while the host waits.
  const std::string script = scriptFile(dir, "esc.script", "");
  const testsupport::CommandResult run =
      replaytest::runReplay({"--host", "0", script}, replaytest::assetsDir());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find("\"frame\""), std::string::npos) << "nothing is played before the other";
  EXPECT_NE(run.out.find("{\"exit\":0}"), std::string::npos);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("replay: waiting for the other player on port ", 0), 0u) << run.err;
}

TEST(TheGamesArguments, HostAndJoinOrUsageWithStatusTwo) {
  const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  const testsupport::CommandResult help = testsupport::runCommand({game, "--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* named : {"--host [PORT]", "--join HOST[:PORT]", "39401"}) {
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--join"},
                                               {"--host", "65536"},
                                               {"--host", "x"},
                                               {"--join", "[::1"},
                                               {"--join", "a:b"},
                                               {"--host", "1", "2"},
                                               {"--play"}}) {
    std::vector<std::string> command = {game};
    command.insert(command.end(), args.begin(), args.end());
    const testsupport::CommandResult run = testsupport::runCommand(command, {});
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find("usage: oklopnik"), std::string::npos) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
  }
}

uint16_t closedPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(NetworkGames, AHostNobodyAnswersAtIsOneLineAndStatusTwoWithinFiveSeconds) {
  replaytest::TempDir dir;
  const std::string script = scriptFile(dir, "idle.script", "30000\n");
  for (const std::string address : {"127.0.0.1", "[::1]"}) {
    const Clock::time_point from = Clock::now();
    const testsupport::CommandResult run = replaytest::runReplay(
        {"--join", address + ":" + std::to_string(closedPort()), script}, replaytest::assetsDir());
    EXPECT_EQ(run.exitCode, 2) << address;
    EXPECT_LE(Clock::now() - from, 5s) << address;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("replay: cannot reach ", 0), 0u) << run.err;
  }
}

// A player of another version or protocol is told why and leaves with status 2; the host says
// once that it refused one, and waits on for a player of its own.
TEST(NetworkGames, APlayerOfAnotherVersionIsRefusedAndTheHostWaitsOn) {
  replaytest::TempDir dir;
  const std::string script = scriptFile(dir, "idle.script", "30000\n");
  const std::string protocol = std::to_string(net::PROTOCOL_VERSION);
  const struct {
    std::string version;
    std::string protocol;
  } others[] = {{"0.9.9", protocol},
                {net::GAME_VERSION, std::to_string(net::PROTOCOL_VERSION + 1)}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.version);
    Process host = nettest::startIn(nettest::peerBinary(),
                                    {"--host", "0", "--identity", other.version, other.protocol});
    const std::string port = nettest::waitingPort(host);
    ASSERT_FALSE(port.empty());
    const testsupport::CommandResult join =
        replaytest::runReplay({"--join", "127.0.0.1:" + port, script}, replaytest::assetsDir());
    EXPECT_EQ(join.exitCode, 2);
    // The player names both: its own version and protocol and the other's.
    const std::string ours =
        std::string("version ") + net::GAME_VERSION + " (protocol " + protocol + ")";
    const std::string theirs =
        std::string("version ") + other.version + " (protocol " + other.protocol + ")";
    EXPECT_NE(join.err.find("this game is " + ours + ", the other is " + theirs), std::string::npos)
        << join.err;
    EXPECT_EQ(std::count(join.err.begin(), join.err.end(), '\n'), 1) << join.err;
    // The host is still waiting, and said so once.
    EXPECT_EQ(nettest::waitForLine(host, "(refused a player of version [^;]*); waiting on"),
              "refused a player of version " + std::string(net::GAME_VERSION) + " (protocol " +
                  std::to_string(net::PROTOCOL_VERSION) + ")");
    EXPECT_FALSE(testsupport::waitForExit(host, 500ms).has_value()) << host.errText;
    testsupport::stop(host);
  }
}

TEST(NetworkGames, GamesWhoseRulesDifferStopAtTheFirstFrameThatDiffers) {
  replaytest::TempDir dir;
  const std::string script = scriptFile(dir, "idle.script", "30000\n");
  Process host = nettest::startIn(replaytest::replayBinary(), {"--host", "0", script});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty());
  // Tick 50 runs frame 51: the other game turns green there on its own.
  Process join =
      nettest::startIn(nettest::peerBinary(), {"--join", "127.0.0.1:" + port, "--tamper", "50"});
  nettest::waitForBoth(host, join, GAME_TIME);
  EXPECT_EQ(join.exitCode, 3);
  EXPECT_EQ(host.exitCode, 3);
  EXPECT_NE(host.errText.find("replay: the two games differ at frame 51\n"), std::string::npos)
      << host.errText;
  EXPECT_NE(join.errText.find("net_peer: the two games differ at frame 51\n"), std::string::npos)
      << join.errText;
  EXPECT_NE(host.outText.find("{\"exit\":3}"), std::string::npos);
}

// Either player's pause pauses both machines at the same tick, as the tick's record carries it,
// and either may go on: the host's player pauses at tick 60 and the joining one goes on at 200.
// Both play the same frames at the same ticks (their hashes agree throughout), and none while
// paused.
TEST(NetworkGames, APauseOnEitherMachineHoldsBothAtTheSameTicks) {
  Process host = nettest::startIn(
      nettest::peerBinary(),
      {"--host", "0", "--front", "--frames", "--wander", "--pause", "60", "--ticks", "300"});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty());
  Process join = nettest::startIn(nettest::peerBinary(), {"--join", "127.0.0.1:" + port, "--front",
                                                          "--frames", "--pause", "200"});
  const int delay = nettest::inputDelay(join);
  ASSERT_GE(delay, 0) << join.errText;
  nettest::waitForBoth(host, join, GAME_TIME);
  EXPECT_EQ(host.exitCode, 0) << host.errText;
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  const std::vector<long> played = nettest::frameTicks(host.outText);
  EXPECT_EQ(nettest::frameTicks(join.outText), played);
  const auto playedAt = [&](long tick) {
    return std::find(played.begin(), played.end(), tick) != played.end();
  };
  EXPECT_TRUE(playedAt(59 + delay));
  for (long tick = 60 + delay; tick < 200 + delay; ++tick) {
    EXPECT_FALSE(playedAt(tick)) << "a frame at tick " << tick << ", while paused";
  }
  EXPECT_TRUE(playedAt(200 + delay)) << "the other player's pause went on";
  EXPECT_TRUE(playedAt(299 + delay));
}

TEST(NetworkGames, AThirdPlayerIsTurnedAwayAndTheGameGoesOn) {
  RealPair pair({}, {"--ticks", "150"});
  ASSERT_GE(nettest::inputDelay(pair.join), 0);
  replaytest::TempDir dir;
  const std::string script = scriptFile(dir, "idle.script", "30000\n");
  const testsupport::CommandResult third =
      replaytest::runReplay({"--join", "127.0.0.1:" + pair.port, script}, replaytest::assetsDir());
  EXPECT_EQ(third.exitCode, 2) << third.err;
  EXPECT_NE(third.err.find(": a game is already being played there\n"), std::string::npos)
      << third.err;
  nettest::waitForBoth(pair.host, pair.join, 20s);
  EXPECT_EQ(pair.join.exitCode, 0) << pair.join.errText;
  EXPECT_EQ(pair.host.exitCode, 0) << pair.host.errText;
}

// A connection to the host through the network layer itself, as a stranger would make it.
net::Link* connectAsStranger(const std::string& port, net::LinkPeer*& peer) {
  std::string error;
  net::Link* link = net::connectTo("127.0.0.1", static_cast<uint16_t>(std::stoi(port)),
                                   net::Delivery::UNSEQUENCED, error);
  const auto end = Clock::now() + 5s;
  while (link != nullptr && Clock::now() < end) {
    const net::LinkEvent event = net::nextEvent(link, 10);
    if (event.kind == net::LinkEvent::CONNECTED) {
      peer = event.peer;
      return link;
    }
  }
  return link;
}

TEST(NetworkGames, StrangersWhoConnectAndSayNothingOrGoAwayLeaveTheHostWaiting) {
  replaytest::TempDir dir;
  const std::string script = scriptFile(dir, "host.script", HOST_SCRIPT);
  Process host = nettest::startIn(replaytest::replayBinary(), {"--host", "0", script});
  const std::string port = nettest::waitingPort(host);
  ASSERT_FALSE(port.empty());
  // One connects and stays silent; one says hello as a player would and goes before it plays.
  net::LinkPeer* silentPeer = nullptr;
  net::Link* silent = connectAsStranger(port, silentPeer);
  ASSERT_NE(silentPeer, nullptr);
  net::LinkPeer* leavingPeer = nullptr;
  net::Link* leaving = connectAsStranger(port, leavingPeer);
  ASSERT_NE(leavingPeer, nullptr);
  net::Packet hello;
  hello.kind = net::PacketKind::HELLO;
  hello.identity = net::makeIdentity(net::PROTOCOL_VERSION, net::GAME_VERSION);
  uint8_t bytes[net::MAX_PACKET_SIZE];
  net::sendControl(leaving, leavingPeer, bytes, net::writePacket(hello, bytes, sizeof bytes));
  const auto welcomed = Clock::now() + 5s;
  bool welcome = false;
  while (!welcome && Clock::now() < welcomed) {
    const net::LinkEvent event = net::nextEvent(leaving, 10);
    net::Packet packet;
    welcome = event.kind == net::LinkEvent::DATA &&
              net::readPacket(event.data, event.size, packet) &&
              packet.kind == net::PacketKind::WELCOME;
  }
  EXPECT_TRUE(welcome);
  net::closeLink(leaving);
  // The player who comes next plays the whole game.
  const std::string joinScript = scriptFile(dir, "join.script", JOIN_SCRIPT);
  Process join =
      nettest::startIn(replaytest::replayBinary(), {"--join", "127.0.0.1:" + port, joinScript});
  nettest::waitForBoth(host, join, GAME_TIME);
  net::closeLink(silent);
  EXPECT_EQ(join.exitCode, 0) << join.errText;
  EXPECT_EQ(host.exitCode, 0) << host.errText;
  EXPECT_EQ(nettest::traceDifference(host.outText, join.outText), "");
}

// Datagrams of random bytes and lengths, a third of them headed as ENet's connections and packets
// are, at a port for as long as `running` holds.
void flood(uint16_t port, const std::atomic<bool>& running, uint32_t seed, std::atomic<int>& sent) {
  std::mt19937 dice(seed);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint8_t bytes[1600];
  for (int round = 0; running && round < 100000; ++round) {
    const size_t size = dice() % sizeof bytes;
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(dice());
    // Now and then something that looks like ENet's: peer 0x0FFF (a connect) or peer 0.
    if (size >= 4 && round % 3 == 0) {
      bytes[0] = static_cast<uint8_t>(round % 2 == 0 ? 0x0F : 0x00);
      bytes[1] = static_cast<uint8_t>(round % 2 == 0 ? 0xFF : 0x00);
    }
    if (sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) >= 0) {
      ++sent;
    }
    if (round % 50 == 0) std::this_thread::sleep_for(1ms);
  }
  close(fd);
}

TEST(NetworkGames, AFloodOfHostileDatagramsChangesNothing) {
  testsupport::UdpRelay relay;
  // Noise slipped into the stream reaches each game from the other's very address.
  testsupport::RelayFaults faults;
  faults.noiseChance = 0.3;
  faults.seed = 5;
  std::atomic<bool> running{true};
  std::atomic<int> sent{0};
  std::thread flooder;
  Plan plan;
  // Long enough a game that the flood meets it at every step: matches one after the other.
  for (int i = 0; i < 10; ++i) {
    plan.hostScript += i % 2 == 0 ? "1500 left up\n1500 ctrl\n" : "1500 right\n1500 up ctrl\n";
    plan.joinScript += i % 2 == 0 ? "2940 up g a\n60 space\n" : "2940 down left\n60 space\n";
  }
  plan.route = [&](uint16_t port) -> uint16_t {
    return relay.start(port, faults) ? relay.port() : 0;
  };
  // Strangers at the host's port the whole time.
  plan.whilePlaying = [&](uint16_t port) {
    flooder = std::thread([&running, &sent, port] { flood(port, running, 11, sent); });
  };
  const Pair pair = playPair(plan);
  running = false;
  if (flooder.joinable()) flooder.join();
  relay.stop();
  expectTheJoinedScriptsTrace(pair);
  EXPECT_GT(sent.load(), 1000);
  EXPECT_GT(relay.counts().toTargetDatagrams, 1000u);
}

}  // namespace
