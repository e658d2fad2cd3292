#include <cstdio>
#include <cstring>

#include "match/game.h"
#include "net/address.h"
#include "net/session.h"
#include "platform/graphics.h"

namespace {

constexpr const char* USAGE =
    "usage: oklopnik [--host [PORT] | --join HOST[:PORT]]\n"
    "  with no argument both players share this keyboard\n"
    "  --host [PORT]       wait for the other player over the network and play green\n"
    "  --join HOST[:PORT]  play blue against the game waiting at HOST (a name, an IPv4 or an\n"
    "                      IPv6 address, [IPV6]:PORT with a port)\n"
    "  the port is 39401 unless given, on both sides\n"
    "  --help              this text\n";

FrameObserver networkObserver;

int playNetworkGame() {
  return runGame(&networkObserver);
}

int usageError() {
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return runProgram(playGame);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  net::SessionOptions options;
  options.port = net::DEFAULT_PORT;
  if (std::strcmp(argv[1], "--host") == 0 && argc <= 3) {
    options.role = net::Role::HOST;
    if (argc == 3 && !net::parsePort(argv[2], true, options.port)) return usageError();
  } else if (std::strcmp(argv[1], "--join") == 0 && argc == 3) {
    net::JoinTarget target;
    if (!net::parseJoinTarget(argv[2], target)) return usageError();
    options.role = net::Role::JOIN;
    options.hostName = target.host;
    options.port = target.port;
  } else {
    return usageError();
  }
  net::Session* session = net::startSession(options);
  if (session == nullptr) return net::EXIT_NO_GAME;
  networkObserver = net::sessionObserver(session, nullptr);
  return runProgram(playNetworkGame);
}
