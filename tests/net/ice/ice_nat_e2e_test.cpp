// The ICE link across the internet as the test makes it: network namespaces for a "world" that
// runs coturn (STUN and TURN) and for home routers that masquerade their homes behind one public
// address each, with nftables, and a peer program in each home. Routers of the common kind let the
// two homes through to each other directly; routers that give a new port for every destination
// send them through the relay; two homes behind one router meet on their local addresses; and a
// relay that refuses the password ends both sides with a line that says so.
//
// Root only (namespaces, nftables), and skipped without ip, nft, ss or turnserver. Everything the
// test makes is named "okn<pid>-..." and removed whatever happens; what a crashed earlier run left
// is removed at the start, by that prefix, once its process is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CommandResult;
using testsupport::Process;

const char* const PEER = OKLOPNIK_ICE_PEER;
const std::string RELAY_IP = "203.0.113.1";
const std::string RELAY = RELAY_IP + ":3478";
const std::string TURN_USER = "tank";
const std::string TURN_PASSWORD = "green-against-red-7";

CommandResult run(const std::vector<std::string>& argv) {
  return testsupport::runCommand(argv, {}, 20s);
}

std::string joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// The rest of the first line of `text` that begins with `start`, or nothing.
std::optional<std::string> lineAfter(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  }
  return std::nullopt;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

bool writeText(const std::string& path, const std::string& text) {
  return testsupport::writeFile(path, testsupport::Bytes(text.begin(), text.end()));
}

bool processAlive(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Namespaces of earlier runs whose process has ended: what a crash or a kill left behind.
void removeLeftovers() {
  const CommandResult list = run({"ip", "netns", "list"});
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind("okn", 0) != 0) continue;
    const size_t dash = name.find('-');
    if (dash == std::string::npos || dash == 3) continue;
    const std::string digits = name.substr(3, dash - 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    if (owner == getpid() || processAlive(owner)) continue;
    // Its relay and peers, by their ids, then the namespace with its links.
    for (const std::string& pid : words(run({"ip", "netns", "pids", name}).out)) {
      kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
    run({"ip", "netns", "del", name});
  }
}

// Routers of each kind. Both keep what a home router keeps: nothing new comes in from the world,
// to the router or through it, but answers to what the homes sent. (Without that filter, the first
// check that reaches a router from the other home before its own home has sent anything leaves a
// connection entry there that takes the port, and the router then gives its home's answer a new
// one: the hole never opens.)
enum class Nat { COMMON, SYMMETRIC };

std::string natRules(Nat kind) {
  const std::string masquerade = kind == Nat::COMMON ? "masquerade" : "masquerade random";
  return "table ip nat {\n"
         "  chain postrouting {\n"
         "    type nat hook postrouting priority srcnat; policy accept;\n"
         "    oifname \"wan\" " +
         masquerade +
         "\n"
         "  }\n"
         "}\n"
         "table inet filter {\n"
         "  chain input {\n"
         "    type filter hook input priority filter; policy accept;\n"
         "    iifname \"wan\" ct state new drop\n"
         "  }\n"
         "  chain forward {\n"
         "    type filter hook forward priority filter; policy accept;\n"
         "    iifname \"wan\" ct state new drop\n"
         "  }\n"
         "}\n";
}

// The world, its relay, its routers and their homes, made step by step and torn down whole.
struct Lab {
  std::string prefix = "okn" + std::to_string(getpid()) + "-";
  testsupport::TempDir folder{"ice-nat"};
  std::vector<std::string> namespaces;
  std::deque<Process> processes;  // the relay and the peers, stopped before the namespaces go
  std::string problem;            // the first step that failed

  Lab() = default;
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;
  ~Lab() {
    for (Process& process : processes) testsupport::stop(process);
    for (auto name = namespaces.rbegin(); name != namespaces.rend(); ++name) {
      run({"ip", "netns", "del", *name});
    }
  }

  bool step(const std::vector<std::string>& argv) {
    if (!problem.empty()) return false;
    const CommandResult result = run(argv);
    if (result.exitCode != 0) problem = joined(argv) + ": " + result.err + result.out;
    return problem.empty();
  }
  bool in(const std::string& name, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ip", "netns", "exec", prefix + name});
    return step(argv);
  }
  bool ip(const std::string& name, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ip", "-n", prefix + name});
    return step(argv);
  }

  bool addNamespace(const std::string& name) {
    if (!step({"ip", "netns", "add", prefix + name})) return false;
    namespaces.push_back(prefix + name);
    // IPv4 only, so that the candidates are the ones the test means.
    return ip(name, {"link", "set", "lo", "up"}) &&
           in(name, {"sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1"}) &&
           in(name, {"sysctl", "-qw", "net.ipv6.conf.default.disable_ipv6=1"});
  }

  // A veth from `name` (as `inside`) to `other` (as `outside`), the other end put in `bridge`.
  bool wire(const std::string& name, const std::string& inside, const std::string& other,
            const std::string& outside, const std::string& bridge) {
    return ip(name, {"link", "add", "name", inside, "type", "veth", "peer", "name", outside,
                     "netns", prefix + other}) &&
           ip(other, {"link", "set", outside, "master", bridge, "up"}) &&
           ip(name, {"link", "set", inside, "up"});
  }

  bool bridge(const std::string& name, const std::string& bridgeName, const std::string& address) {
    return ip(name, {"link", "add", "name", bridgeName, "type", "bridge"}) &&
           ip(name, {"addr", "add", address, "dev", bridgeName}) &&
           ip(name, {"link", "set", bridgeName, "up"});
  }

  bool world() { return addNamespace("world") && bridge("world", "wbr", RELAY_IP + "/24"); }

  // Router n: 203.0.113.(10+n) towards the world, 10.0.n.1 for its homes.
  bool router(int n, Nat kind) {
    const std::string name = "nat" + std::to_string(n);
    const std::string rules = folder.file(name + ".nft");
    return addNamespace(name) && wire(name, "wan", "world", "r" + std::to_string(n), "wbr") &&
           ip(name, {"addr", "add", "203.0.113." + std::to_string(10 + n) + "/24", "dev", "wan"}) &&
           bridge(name, "lan", "10.0." + std::to_string(n) + ".1/24") &&
           in(name, {"sysctl", "-qw", "net.ipv4.ip_forward=1"}) &&
           writeText(rules, natRules(kind)) && in(name, {"nft", "-f", rules});
  }

  // Home m behind router n, at 10.0.n.(10+m).
  std::string home(int n, int m) {
    const std::string name = "home" + std::to_string(n) + std::to_string(m);
    const std::string gateway = "10.0." + std::to_string(n) + ".1";
    const bool made =
        addNamespace(name) &&
        wire(name, "eth0", "nat" + std::to_string(n), "h" + std::to_string(m), "lan") &&
        ip(name, {"addr", "add", "10.0." + std::to_string(n) + "." + std::to_string(10 + m) + "/24",
                  "dev", "eth0"}) &&
        ip(name, {"route", "add", "default", "via", gateway});
    return made ? name : "";
  }

  // coturn in the world, on the meeting point's own configuration (which relays to nothing of
  // the homes' private ranges, as a relay on the internet must not), with the test's user and its
  // files in the test's folder.
  bool relay() {
    if (!problem.empty()) return false;
    const std::string shipped =
        std::string(OKLOPNIK_SOURCE_DIR) + "/packaging/meeting/turnserver.conf";
    std::string config;
    std::istringstream lines(testsupport::readFile(shipped));
    for (std::string line; std::getline(lines, line);) {
      if (line != "syslog") config += line + "\n";
    }
    if (config.find("lt-cred-mech") == std::string::npos) {
      problem = "no relay configuration in " + shipped;
      return false;
    }
    config +=
        "listening-ip=" + RELAY_IP + "\nrelay-ip=" + RELAY_IP + "\nuser=" + TURN_USER + ":" +
        TURN_PASSWORD + "\nno-stdout-log\nsimple-log\nlog-file=" + folder.file("turnserver.log") +
        "\nuserdb=" + folder.file("turndb") + "\npidfile=" + folder.file("turnserver.pid") + "\n";
    const std::string configPath = folder.file("turnserver.conf");
    if (!writeText(configPath, config)) {
      problem = "cannot write " + configPath;
      return false;
    }
    processes.push_back(testsupport::spawn(
        {"ip", "netns", "exec", prefix + "world", "turnserver", "-c", configPath}, {}, false));
    if (processes.back().pid < 0) {
      problem = "cannot start turnserver";
      return false;
    }
    // Ready once it listens.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      const CommandResult listening =
          run({"ip", "netns", "exec", prefix + "world", "ss", "-Hlun", "sport = :3478"});
      if (listening.out.find(RELAY_IP) != std::string::npos) return true;
      if (testsupport::reap(processes.back(), WNOHANG)) break;
      std::this_thread::sleep_for(20ms);
    }
    problem = "turnserver did not start: " + testsupport::readFile(folder.file("turnserver.log"));
    return false;
  }

  Process& peer(const std::string& home, bool controlling) {
    processes.push_back(testsupport::spawn(
        {"ip", "netns", "exec", prefix + home, PEER, controlling ? "--controlling" : "--controlled",
         "--stun", RELAY, "--turn", TURN_USER + "@" + RELAY, "--pings", "200"},
        {}, true, -1, -1, {}, true));
    return processes.back();
  }
};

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

  Process& host = lab.peer(hostHome, true);
  Process& join = lab.peer(joinHome, false);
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
  const std::string missing = testsupport::missingTools({"ip", "nft", "ss", "turnserver"});
  if (!missing.empty()) GTEST_SKIP() << "the NAT test needs " << missing << " on PATH";
  removeLeftovers();
  {
    Lab probe;
    if (!probe.addNamespace("probe"))
      GTEST_SKIP() << "no network namespaces here: " << probe.problem;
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
