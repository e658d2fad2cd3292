// The port and the address of the other machine as a player writes them.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// The port both sides take when none is given.
inline constexpr uint16_t DEFAULT_PORT = 39401;  // the --help text names it too

struct JoinTarget {
  std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
  uint16_t port = DEFAULT_PORT;
};

// A port in decimal: 1..65535, or 0 too when allowZero (the system then chooses one).
bool parsePort(const char* text, bool allowZero, uint16_t& port);

// HOST, HOST:PORT, an IPv6 address alone, or [IPV6] and [IPV6]:PORT. Two colons or more outside
// brackets make an IPv6 address, and only an IPv6 address: "host:5000:1" is refused, not looked up
// as a name. When refused, and reason is given, *reason says why in a few words that follow the
// text quoted ("'host:5000:1' has two colons: ...").
bool parseJoinTarget(const char* text, JoinTarget& target, std::string* reason = nullptr);

}  // namespace net
