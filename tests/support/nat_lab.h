// The internet as the NAT tests and the path benchmark make it: network namespaces for a "world"
// that runs the meeting point's servers (coturn for STUN and TURN, mosquitto for the meeting), for
// home routers that masquerade their homes behind one public address each with nftables, and for
// the homes. A home's link to its router is a veth pair, or, when it is to be slow, two VDE
// switches (one in the home, one in the router) joined by a wirefilter that delays each way.
//
// Root only. Everything made is named "okn<pid>-..." and removed whatever happens; what a crashed
// earlier run left is removed by removeLeftovers, by that prefix, once its process is gone.
// Header-only; needs OKLOPNIK_SOURCE_DIR.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace natlab {

using namespace std::chrono_literals;
using testsupport::CommandResult;
using testsupport::Process;

inline const std::string WORLD_IP = "203.0.113.1";
inline const std::string RELAY = WORLD_IP + ":3478";
inline const std::string MEETING = WORLD_IP + ":1883";
inline const std::string TURN_USER = "tank";
inline const std::string TURN_PASSWORD = "green-against-red-7";

inline CommandResult run(const std::vector<std::string>& argv) {
  return testsupport::runCommand(argv, {}, 20s);
}

inline std::string joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text;
}

inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

inline bool writeText(const std::string& path, const std::string& text) {
  return testsupport::writeFile(path, testsupport::Bytes(text.begin(), text.end()));
}

inline bool processAlive(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Namespaces of earlier runs whose process has ended: what a crash or a kill left behind.
inline void removeLeftovers() {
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
    // Its servers and games, by their ids, then the namespace with its links.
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

inline std::string natRules(Nat kind) {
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

// The tools a lab needs, "" when all are there; delay needs VDE's switch and wire filter too.
inline std::string missingTools(bool meeting, bool delay) {
  std::vector<std::string> tools = {"ip", "nft", "ss", "turnserver"};
  if (meeting) tools.push_back("mosquitto");
  if (delay) tools.insert(tools.end(), {"vde_switch", "wirefilter"});
  return testsupport::missingTools(tools);
}

// The world, its servers, its routers and their homes, made step by step and torn down whole.
struct Lab {
  std::string prefix = "okn" + std::to_string(getpid()) + "-";
  testsupport::TempDir folder{"nat-lab"};
  std::vector<std::string> namespaces;
  std::deque<Process> processes;  // servers, wires and games, stopped before the namespaces go
  std::string problem;            // the first step that failed

  Lab() = default;
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;
  ~Lab() {
    // The games first, then what carries them.
    for (auto process = processes.rbegin(); process != processes.rend(); ++process) {
      testsupport::stop(*process);
    }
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

  // A program in a namespace, its output captured; the lab stops it. With feedStdin its stdin
  // stays open until then (VDE's programs end at the end of their console's input).
  Process& spawnIn(const std::string& name, std::vector<std::string> argv, bool feedStdin = false) {
    argv.insert(argv.begin(), {"ip", "netns", "exec", prefix + name});
    processes.push_back(testsupport::spawn(argv, {}, true, -1, -1, {}, feedStdin));
    if (processes.back().pid < 0 && problem.empty()) problem = "cannot start " + joined(argv);
    return processes.back();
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

  // Until `device` is there in namespace `name`, or its switch ended.
  bool appears(const std::string& name, const std::string& device, Process& owner) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      if (run({"ip", "-n", prefix + name, "link", "show", device}).exitCode == 0) return true;
      if (testsupport::reap(owner, WNOHANG)) break;
      std::this_thread::sleep_for(20ms);
    }
    testsupport::readOutput(owner, 100ms);
    problem = "no " + device + " in " + name + ": " + owner.errText;
    return false;
  }

  // The same link as wire(), slow: a tap device at each end, each on a VDE switch of its own, and
  // a wirefilter between the switches that holds every frame `delayMs` each way. It runs in the
  // home's namespace, so that removeLeftovers finds it there.
  bool slowWire(const std::string& name, const std::string& inside, const std::string& other,
                const std::string& outside, const std::string& bridge, int delayMs) {
    if (!problem.empty()) return false;
    const std::string near = folder.file(name + ".switch");
    const std::string far = folder.file(other + "-" + outside + ".switch");
    Process& nearSwitch = spawnIn(name, {"vde_switch", "-s", near, "-t", inside}, true);
    if (!appears(name, inside, nearSwitch)) return false;
    Process& farSwitch = spawnIn(other, {"vde_switch", "-s", far, "-t", outside}, true);
    if (!appears(other, outside, farSwitch)) return false;
    Process& filter =
        spawnIn(name, {"wirefilter", "-v", near + ":" + far, "-d", std::to_string(delayMs)}, true);
    if (filter.pid < 0) return false;
    return ip(other, {"link", "set", outside, "master", bridge, "up"}) &&
           ip(name, {"link", "set", inside, "up"});
  }

  bool bridge(const std::string& name, const std::string& bridgeName, const std::string& address) {
    return ip(name, {"link", "add", "name", bridgeName, "type", "bridge"}) &&
           ip(name, {"addr", "add", address, "dev", bridgeName}) &&
           ip(name, {"link", "set", bridgeName, "up"});
  }

  bool world() { return addNamespace("world") && bridge("world", "wbr", WORLD_IP + "/24"); }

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

  // Home m behind router n, at 10.0.n.(10+m); its link delays each way by delayMs when that is
  // not 0. Its name, or "" when it could not be made.
  std::string home(int n, int m, int delayMs = 0) {
    const std::string name = "home" + std::to_string(n) + std::to_string(m);
    const std::string router = "nat" + std::to_string(n);
    const std::string gateway = "10.0." + std::to_string(n) + ".1";
    const std::string outside = "h" + std::to_string(m);
    const bool made =
        addNamespace(name) &&
        (delayMs > 0 ? slowWire(name, "eth0", router, outside, "lan", delayMs)
                     : wire(name, "eth0", router, outside, "lan")) &&
        ip(name, {"addr", "add", "10.0." + std::to_string(n) + "." + std::to_string(10 + m) + "/24",
                  "dev", "eth0"}) &&
        ip(name, {"route", "add", "default", "via", gateway});
    return made ? name : "";
  }

  // Until something in the world listens on `port` (ss -l with `flags`), or `server` ended.
  bool listening(const std::string& flags, int port, Process& server) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      const CommandResult ss = run({"ip", "netns", "exec", prefix + "world", "ss", flags,
                                    "sport = :" + std::to_string(port)});
      if (ss.out.find(WORLD_IP) != std::string::npos) return true;
      if (testsupport::reap(server, WNOHANG)) break;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // coturn in the world, on the meeting point's own configuration (which relays to nothing of
  // the homes' private ranges, as a relay on the internet must not), with the lab's user and its
  // files in the lab's folder.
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
        "listening-ip=" + WORLD_IP + "\nrelay-ip=" + WORLD_IP + "\nuser=" + TURN_USER + ":" +
        TURN_PASSWORD + "\nno-stdout-log\nsimple-log\nlog-file=" + folder.file("turnserver.log") +
        "\nuserdb=" + folder.file("turndb") + "\npidfile=" + folder.file("turnserver.pid") + "\n";
    const std::string configPath = folder.file("turnserver.conf");
    if (!writeText(configPath, config)) {
      problem = "cannot write " + configPath;
      return false;
    }
    Process& server = spawnIn("world", {"turnserver", "-c", configPath});
    if (server.pid < 0) return false;
    if (listening("-Hlun", 3478, server)) return true;
    problem = "turnserver did not start: " + testsupport::readFile(folder.file("turnserver.log"));
    return false;
  }

  // mosquitto in the world, on the meeting point's own configuration (its limits and its ACL),
  // listening on the world's address alone, its log in the lab's folder.
  bool broker() {
    if (!problem.empty()) return false;
    const std::string shipped =
        std::string(OKLOPNIK_SOURCE_DIR) + "/packaging/meeting/mosquitto.conf";
    std::string config;
    std::istringstream lines(testsupport::readFile(shipped));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("listener", 0) == 0 || line.rfind("acl_file", 0) == 0 ||
          line.rfind("log_", 0) == 0) {
        continue;
      }
      config += line + "\n";
    }
    if (config.find("allow_anonymous") == std::string::npos) {
      problem = "no meeting point's configuration in " + shipped;
      return false;
    }
    // As root mosquitto would become its own user, who cannot read the lab's folder.
    config += "listener 1883 " + WORLD_IP + "\nacl_file " + OKLOPNIK_SOURCE_DIR +
              "/packaging/meeting/mosquitto.acl\nlog_dest file " + folder.file("mosquitto.log") +
              "\nlog_type error\nlog_type warning\nuser root\n";
    const std::string configPath = folder.file("mosquitto.conf");
    if (!writeText(configPath, config)) {
      problem = "cannot write " + configPath;
      return false;
    }
    Process& server = spawnIn("world", {"mosquitto", "-c", configPath});
    if (server.pid < 0) return false;
    if (listening("-Hltn", 1883, server)) return true;
    testsupport::readOutput(server, 100ms);
    problem = "mosquitto did not start: " + server.errText +
              testsupport::readFile(folder.file("mosquitto.log"));
    return false;
  }
};

// Whether namespaces can be made here at all (a container may refuse them); why not, or "".
inline std::string namespacesRefused() {
  Lab probe;
  return probe.addNamespace("probe") ? "" : probe.problem;
}

}  // namespace natlab
