// What a player may write after --host and --join.
#include "net/address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Brackets decide where the port begins: "fe80::1:2:3" has none, so it is all host and gets the
// default port, while "[::1]:65535" gives host "::1" and port 65535.
TEST(JoinTargets, NamesAddressesAndPorts) {
  const struct {
    const char* text;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"example.org", "example.org", net::DEFAULT_PORT},
      {"example.org:5000", "example.org", 5000},
      {"127.0.0.1", "127.0.0.1", net::DEFAULT_PORT},
      {"127.0.0.1:1", "127.0.0.1", 1},
      {"::1", "::1", net::DEFAULT_PORT},
      {"fe80::1:2:3", "fe80::1:2:3", net::DEFAULT_PORT},
      {"[::1]", "::1", net::DEFAULT_PORT},
      {"[::1]:65535", "::1", 65535},
      {"[2001:db8::7]:80", "2001:db8::7", 80},
  };
  for (const auto& test : cases) {
    // A fresh target for each row, so a host or port left from the row before cannot satisfy the
    // checks.
    net::JoinTarget target;
    ASSERT_TRUE(net::parseJoinTarget(test.text, target)) << test.text;
    EXPECT_EQ(target.host, test.host) << test.text;
    EXPECT_EQ(target.port, test.port) << test.text;
  }
}

TEST(JoinTargets, RefusesWhatIsNoAddress) {
  // Port 0 is refused here, since a player must join a definite port.
  for (const char* text : {"", ":5000", "host:", "host:0", "host:65536", "host:12a", "host:-1",
                           "[::1", "[]:80", "[::1]80", "[::1]:", "a b", "host:123456", "[::1]:0"}) {
    net::JoinTarget target;
    EXPECT_FALSE(net::parseJoinTarget(text, target)) << text;
  }
}

TEST(Ports, ZeroOnlyWhereTheSystemMayChoose) {
  // Starts at neither 0 nor 65535, so the checks below show that parsePort wrote the value.
  uint16_t port = 7;
  EXPECT_TRUE(net::parsePort("0", true, port));
  EXPECT_EQ(port, 0);
  EXPECT_FALSE(net::parsePort("0", false, port));
  EXPECT_TRUE(net::parsePort("65535", false, port));
  EXPECT_EQ(port, 65535);
  // "000001" is refused although its value, 1, is in range.
  for (const char* text : {"", "65536", "99999", "1x", " 1", "+1", "000001"}) {
    EXPECT_FALSE(net::parsePort(text, true, port)) << text;
  }
}

}  // namespace
