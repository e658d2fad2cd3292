// What a player may write after --host and --join.
#include "net/address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
      {"fe80::1%eth0", "fe80::1%eth0", net::DEFAULT_PORT},
      {"2001:db8:0:0:0:0:0:7", "2001:db8:0:0:0:0:0:7", net::DEFAULT_PORT},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", net::DEFAULT_PORT},
      {"[::1]", "::1", net::DEFAULT_PORT},
      {"[::1]:65535", "::1", 65535},
      {"[2001:db8::7]:80", "2001:db8::7", 80},
  };
  for (const auto& test : cases) {
    net::JoinTarget target;
    ASSERT_TRUE(net::parseJoinTarget(test.text, target)) << test.text;
    EXPECT_EQ(target.host, test.host) << test.text;
    EXPECT_EQ(target.port, test.port) << test.text;
  }
}

// Each refusal says why, in words that follow the text quoted; the target is left as it was.
TEST(JoinTargets, RefusesWhatIsNoAddressAndSaysWhy) {
  const std::string badPort = "has no port from 1 to 65535 after its colon";
  const std::string twoColons =
      "has two colons or more and is no IPv6 address: HOST:PORT takes one, and an IPv6 address "
      "with a port goes in brackets, [ADDRESS]:PORT";
  const struct {
    const char* text;
    std::string reason;
  } cases[] = {
      {"", "names no host"},
      {":5000", "names no host"},
      {"host:", badPort},
      {"host:0", badPort},
      {"host:65536", badPort},
      {"host:12a", badPort},
      {"host:-1", badPort},
      {"host:123456", badPort},
      // Not looked up as a name: an address with two colons is IPv6, or nothing.
      {"host:5000:extra", twoColons},
      {"example.org:80:80", twoColons},
      {"1.2.3.4:5:6", twoColons},
      {"::1:5000:x", twoColons},
      {"[::1", "opens a bracket it does not close"},
      {"[]:80", "has nothing between its brackets"},
      {"[::1]80", "has something other than :PORT after its brackets"},
      {"[::1]:", badPort},
      {"[::1]:0", badPort},
      {"a b", "holds a character that no host name or address has"},
  };
  for (const auto& test : cases) {
    net::JoinTarget target{"before", 7};
    std::string reason;
    EXPECT_FALSE(net::parseJoinTarget(test.text, target, &reason)) << test.text;
    EXPECT_EQ(reason, test.reason) << test.text;
    EXPECT_EQ(target.host, "before");
    EXPECT_FALSE(net::parseJoinTarget(test.text, target)) << "without a reason: " << test.text;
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
