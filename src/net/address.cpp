/*
 * Turns the text a player typed into a host and a port, by syntax alone: no name is looked up
 * here. The join parser splits off the host, leaves the digits to the port parser and then checks
 * the host's characters. Both parsers write their result only on success, so a refused text leaves
 * the caller's value as it was.
 */
#include "net/address.h"

#include <arpa/inet.h>

#include <cstring>

namespace net {
namespace {

bool refuse(std::string* reason, const char* why) {
  if (reason != nullptr) *reason = why;
  return false;
}

// An IPv6 address as inet_pton reads it, with a zone ("fe80::1%eth0") allowed after it.
bool isIpv6Address(const std::string& text) {
  // Without a '%' find gives npos, and substr then keeps the whole text.
  const std::string address = text.substr(0, text.find('%'));
  in6_addr parsed{};
  return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

}  // namespace

bool parsePort(const char* text, bool allowZero, uint16_t& port) {
  // Five digits at most keep the sum within 99999, far from overflowing 32 bits; "00080" still
  // reads as 80.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return false;
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
  }
  if (value > 65535 || (value == 0 && !allowZero)) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool parseJoinTarget(const char* text, JoinTarget& target, std::string* reason) {
  if (text == nullptr) return refuse(reason, "is no address");
  const std::string whole = text;
  constexpr const char* BAD_PORT = "has no port from 1 to 65535 after its colon";
  JoinTarget parsed;
  if (!whole.empty() && whole[0] == '[') {
    const size_t close = whole.find(']');
    if (close == std::string::npos) return refuse(reason, "opens a bracket it does not close");
    if (close == 1) return refuse(reason, "has nothing between its brackets");
    // For "[::1]:5000" close is 4, so the host is "::1" and the rest ":5000"; an empty rest keeps
    // DEFAULT_PORT.
    parsed.host = whole.substr(1, close - 1);
    const std::string rest = whole.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') {
      return refuse(reason, "has something other than :PORT after its brackets");
    }
    if (!rest.empty() && !parsePort(rest.c_str() + 1, false, parsed.port)) {
      return refuse(reason, BAD_PORT);
    }
  } else {
    const size_t colon = whole.find(':');
    // Exactly one colon means HOST:PORT. "host:" fails on its empty port, while ":5000" gets
    // through here and is refused below for its empty host.
    if (colon != std::string::npos && whole.find(':', colon + 1) == std::string::npos) {
      parsed.host = whole.substr(0, colon);
      if (!parsePort(whole.c_str() + colon + 1, false, parsed.port)) {
        return refuse(reason, BAD_PORT);
      }
    } else if (colon != std::string::npos && !isIpv6Address(whole)) {
      return refuse(reason,
                    "has two colons or more and is no IPv6 address: HOST:PORT takes one, and an "
                    "IPv6 address with a port goes in brackets, [ADDRESS]:PORT");
    } else {
      // No colon, or an IPv6 address without a port.
      parsed.host = whole;
    }
  }
  if (parsed.host.empty()) return refuse(reason, "names no host");
  for (const char c : parsed.host) {
    // Bytes beyond ASCII fail whether char is signed or not: they are negative, or above '~'.
    if (c <= ' ' || c > '~' || c == '[' || c == ']' || c == '/') {
      return refuse(reason, "holds a character that no host name or address has");
    }
  }
  target = parsed;
  return true;
}

}  // namespace net
