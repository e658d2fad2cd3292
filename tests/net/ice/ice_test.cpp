// The ICE link on the loopback, without servers: two links in one process meet by their
// descriptions, find the direct pair, and carry the game's datagrams between their loopback
// bridges, ENet's own connection among them. Descriptions that cannot be read are refused, and a
// relay that gives nothing ends the checks with a line that names it and never its password.
#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ice_harness.h"
#include "net/ice/ice.h"
#include "support/files.h"

namespace {

using namespace std::chrono_literals;
using icetest::LinkPtr;
using icetest::UdpSocket;
using icetest::waitFor;

struct LoopbackPair {
  LinkPtr host;
  LinkPtr join;
};

// Two links on 127.0.0.1 that have swapped their descriptions and connected.
void connectOnLoopback(LoopbackPair& pair) {
  std::string error;
  pair.host.reset(net::startIceOn({}, true, {"127.0.0.1"}, error));
  ASSERT_TRUE(pair.host) << error;
  pair.join.reset(net::startIceOn({}, false, {"127.0.0.1"}, error));
  ASSERT_TRUE(pair.join) << error;
  ASSERT_TRUE(waitFor(*pair.host, net::IceStatus::READY, 10s));
  ASSERT_TRUE(waitFor(*pair.join, net::IceStatus::READY, 10s));
  const std::string hostSays = net::iceLocalDescription(*pair.host);
  const std::string joinSays = net::iceLocalDescription(*pair.join);
  EXPECT_LE(hostSays.size(), 4000u);
  EXPECT_NE(hostSays.find("127.0.0.1"), std::string::npos) << hostSays;
  ASSERT_TRUE(net::iceTakeRemote(*pair.join, hostSays));
  ASSERT_TRUE(net::iceTakeRemote(*pair.host, joinSays));
  ASSERT_TRUE(waitFor(*pair.host, net::IceStatus::CONNECTED, 10s))
      << net::iceStatus(*pair.host).problem;
  ASSERT_TRUE(waitFor(*pair.join, net::IceStatus::CONNECTED, 10s))
      << net::iceStatus(*pair.join).problem;
}

TEST(IceLoopback, ConnectsDirectAndCarriesDatagramsBothWays) {
  LoopbackPair pair;
  ASSERT_NO_FATAL_FAILURE(connectOnLoopback(pair));
  for (const net::IceLink* link : {pair.host.get(), pair.join.get()}) {
    const net::IceStatus status = net::iceStatus(*link);
    EXPECT_EQ(status.path, net::IcePath::DIRECT);
    EXPECT_EQ(status.remote.rfind("127.0.0.1:", 0), 0u) << status.remote;
    EXPECT_TRUE(status.problem.empty()) << status.problem;
  }

  // Plain sockets stand for the two games' ENet: the joiner's sends to its link's port, the
  // host's listens where its link delivers.
  UdpSocket hostGame;
  UdpSocket joinGame;
  ASSERT_TRUE(hostGame.open() && joinGame.open());
  net::iceDeliverTo(*pair.host, hostGame.port);
  const uint16_t joinBridge = net::iceLocalPort(*pair.join);
  const uint16_t hostBridge = net::iceLocalPort(*pair.host);
  EXPECT_NE(joinBridge, 0);
  EXPECT_NE(hostBridge, 0);

  // Several sizes up to what ENet sends at most, each way, in order and unchanged.
  for (size_t size : {1u, 64u, 512u, 1400u}) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    ASSERT_TRUE(joinGame.sendTo(joinBridge, out));
    uint16_t from = 0;
    const std::optional<std::string> atHost = hostGame.receive(5s, &from);
    ASSERT_TRUE(atHost) << "size " << size;
    EXPECT_EQ(*atHost, out);
    // The host's ENet sees the datagram come from its link's socket, and answers there.
    EXPECT_EQ(from, hostBridge);
    const std::string back = "back:" + out;
    ASSERT_TRUE(hostGame.sendTo(hostBridge, back));
    const std::optional<std::string> atJoin = joinGame.receive(5s, &from);
    ASSERT_TRUE(atJoin) << "size " << size;
    EXPECT_EQ(*atJoin, back);
    EXPECT_EQ(from, joinBridge);
  }
}

// ENet itself over the bridges: a client that connects to the joiner's link and a server that
// listens where the host's link delivers exchange a reliable packet each way.
TEST(IceLoopback, CarriesAnEnetConnection) {
  ASSERT_EQ(enet_initialize(), 0);
  LoopbackPair pair;
  ASSERT_NO_FATAL_FAILURE(connectOnLoopback(pair));

  ENetAddress listen{};
  enet_address_set_host(&listen, "127.0.0.1");
  listen.port = 0;
  ENetHost* server = enet_host_create(&listen, 1, 2, 0, 0);
  ASSERT_NE(server, nullptr);
  ENetAddress bound{};
  ASSERT_EQ(enet_socket_get_address(server->socket, &bound), 0);
  net::iceDeliverTo(*pair.host, bound.port);

  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(client, nullptr);
  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = net::iceLocalPort(*pair.join);
  ENetPeer* toServer = enet_host_connect(client, &target, 2, 0);
  ASSERT_NE(toServer, nullptr);

  bool clientConnected = false;
  bool serverHeard = false;
  bool clientHeard = false;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!clientHeard && std::chrono::steady_clock::now() < end) {
    ENetEvent event;
    while (enet_host_service(server, &event, 5) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        EXPECT_EQ(
            std::string(reinterpret_cast<char*>(event.packet->data), event.packet->dataLength),
            "hello from the joiner");
        serverHeard = true;
        enet_packet_destroy(event.packet);
        const char answer[] = "hello from the host";
        enet_peer_send(event.peer, 0,
                       enet_packet_create(answer, sizeof answer - 1, ENET_PACKET_FLAG_RELIABLE));
      }
    }
    while (enet_host_service(client, &event, 5) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) {
        clientConnected = true;
        const char hello[] = "hello from the joiner";
        enet_peer_send(toServer, 0,
                       enet_packet_create(hello, sizeof hello - 1, ENET_PACKET_FLAG_RELIABLE));
      } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        EXPECT_EQ(
            std::string(reinterpret_cast<char*>(event.packet->data), event.packet->dataLength),
            "hello from the host");
        clientHeard = true;
        enet_packet_destroy(event.packet);
      }
    }
  }
  EXPECT_TRUE(clientConnected);
  EXPECT_TRUE(serverHeard);
  EXPECT_TRUE(clientHeard);
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}

// The joiner may read the host's description before its own gathering is over (here a relay that
// does not answer holds it): the checks wait for it, READY still means its description is there,
// and the two connect.
TEST(IceLoopback, TakesTheOtherDescriptionWhileStillGathering) {
  UdpSocket closed;
  ASSERT_TRUE(closed.open());
  net::IceServers silentRelay;
  silentRelay.turnHost = "127.0.0.1";
  silentRelay.turnPort = closed.port;
  silentRelay.turnUser = "tank";
  silentRelay.turnPassword = "unused";
  closed.close();

  std::string error;
  LinkPtr host(net::startIceOn({}, true, {"127.0.0.1"}, error));
  ASSERT_TRUE(host) << error;
  ASSERT_TRUE(waitFor(*host, net::IceStatus::READY, 10s));
  LinkPtr join(net::startIceOn(silentRelay, false, {"127.0.0.1"}, error));
  ASSERT_TRUE(join) << error;
  ASSERT_TRUE(net::iceTakeRemote(*join, net::iceLocalDescription(*host)));
  const auto end = std::chrono::steady_clock::now() + 10s;
  net::IceStatus status = net::iceStatus(*join);
  while (status.kind == net::IceStatus::GATHERING && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
    status = net::iceStatus(*join);
  }
  ASSERT_NE(status.kind, net::IceStatus::GATHERING);
  ASSERT_NE(status.kind, net::IceStatus::FAILED) << status.problem;
  const std::string joinSays = net::iceLocalDescription(*join);
  ASSERT_NE(joinSays.find("127.0.0.1"), std::string::npos) << joinSays;
  ASSERT_TRUE(net::iceTakeRemote(*host, joinSays));
  EXPECT_TRUE(waitFor(*host, net::IceStatus::CONNECTED, 10s)) << net::iceStatus(*host).problem;
  EXPECT_TRUE(waitFor(*join, net::IceStatus::CONNECTED, 10s)) << net::iceStatus(*join).problem;
  EXPECT_EQ(net::iceStatus(*join).path, net::IcePath::DIRECT);
}

// What iceTakeRemote must refuse, each for its own reason, beside one it takes.
TEST(IceDescription, RefusesWhatCannotBeRead) {
  std::string error;
  LinkPtr link(net::startIceOn({}, false, {"127.0.0.1"}, error));
  ASSERT_TRUE(link) << error;
  const std::string good =
      "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 2013266431 127.0.0.1 40000 typ host";
  const struct {
    const char* why;
    std::string text;
  } bad[] = {
      {"empty", ""},
      {"not a description", "hello"},
      {"another format", "ice2;abcd;0123456789abcdefghijkl"},
      {"no password", "ice1;abcd"},
      {"a ufrag of other characters", "ice1;ab cd;0123456789abcdefghijkl"},
      {"a second component", "ice1;abcd;0123456789abcdefghijkl;1 2 UDP 1 127.0.0.1 40000 typ host"},
      {"TCP", "ice1;abcd;0123456789abcdefghijkl;1 1 TCP 1 127.0.0.1 40000 typ host"},
      {"not an address", "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 1 127.0.0.x 40000 typ host"},
      {"port 0", "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 1 127.0.0.1 0 typ host"},
      {"port too big", "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 1 127.0.0.1 65536 typ host"},
      {"unknown type", "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 1 127.0.0.1 40000 typ nearby"},
      {"a control character", good + "\n"},
      {"longer than 4000 bytes", good + std::string(4000, ' ')},
  };
  for (const auto& entry : bad) {
    EXPECT_FALSE(net::iceTakeRemote(*link, entry.text)) << entry.why;
  }
  EXPECT_TRUE(net::iceTakeRemote(*link, good));
}

TEST(IceLink, StopsAtAnyMoment) {
  net::stopIce(nullptr);
  std::string error;
  // Straight after the start, while the thread makes its agent; and once checks are under way.
  for (int round = 0; round < 3; ++round) {
    LinkPtr early(net::startIceOn({}, true, {"127.0.0.1"}, error));
    ASSERT_TRUE(early) << error;
  }
  LinkPtr checking(net::startIceOn({}, true, {"127.0.0.1"}, error));
  ASSERT_TRUE(checking) << error;
  ASSERT_TRUE(waitFor(*checking, net::IceStatus::READY, 10s));
  ASSERT_TRUE(net::iceTakeRemote(
      *checking, "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 2013266431 127.0.0.1 9 typ host"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(net::iceStatus(*checking).kind, net::IceStatus::CHECKING);
}

// A relay that answers nothing (a closed port on the loopback) and another side that is not there:
// the link fails with one line that names the relay, and nothing of the password is told, not in
// the line and not on stderr.
TEST(IceLink, FailsWithALineThatNamesTheRelayAndNotItsPassword) {
  UdpSocket closed;
  ASSERT_TRUE(closed.open());
  const uint16_t relayPort = closed.port;
  closed.close();

  testsupport::TempDir folder("ice");
  const std::string errPath = folder.file("stderr.txt");
  fflush(stderr);
  const int savedErr = dup(2);
  const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(errFile, 0);
  dup2(errFile, 2);
  ::close(errFile);

  net::IceServers servers;
  servers.turnHost = "127.0.0.1";
  servers.turnPort = relayPort;
  servers.turnUser = "tank";
  servers.turnPassword = "never-say-this-9";
  std::string error;
  LinkPtr link(net::startIceOn(servers, true, {"127.0.0.1"}, error));
  const bool ready = link && waitFor(*link, net::IceStatus::READY, 10s);
  const bool taken =
      ready &&
      net::iceTakeRemote(
          *link, "ice1;abcd;0123456789abcdefghijkl;1 1 UDP 2013266431 127.0.0.1 9 typ host");
  const bool failed = taken && waitFor(*link, net::IceStatus::FAILED, 30s);
  const net::IceStatus status = link ? net::iceStatus(*link) : net::IceStatus{};
  const std::string description = link ? net::iceLocalDescription(*link) : "";
  link.reset();

  fflush(stderr);
  dup2(savedErr, 2);
  ::close(savedErr);
  ASSERT_TRUE(ready) << error;
  ASSERT_TRUE(taken);
  ASSERT_TRUE(failed) << "status " << status.kind;
  EXPECT_NE(status.problem.find("relay at 127.0.0.1:" + std::to_string(relayPort)),
            std::string::npos)
      << status.problem;
  EXPECT_EQ(status.problem.find('\n'), std::string::npos) << status.problem;
  EXPECT_EQ(status.problem.find("never-say-this-9"), std::string::npos) << status.problem;
  EXPECT_EQ(description.find("never-say-this-9"), std::string::npos) << description;
  const std::string written = testsupport::readFile(errPath);
  EXPECT_EQ(written, "") << written;
}

}  // namespace
