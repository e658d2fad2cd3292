/*
 * Turns the text a player writes into a port or a host with its port, without looking the host up.
 * Both parsers write their result only on success, so a failed call leaves the caller's value
 * alone.
 */
#include "net/address.h"

#include <cstring>

namespace net {

bool parsePort(const char* text, bool allowZero, uint16_t& port) {
  // Five characters at most keep value under 100000, so it cannot overflow; leading zeros count
  // too, so 000080 is refused.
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

bool parseJoinTarget(const char* text, JoinTarget& target) {
  if (text == nullptr) return false;
  const std::string whole = text;
  JoinTarget parsed;
  if (!whole.empty() && whole[0] == '[') {
    const size_t close = whole.find(']');
    if (close == std::string::npos || close == 1) return false;
    parsed.host = whole.substr(1, close - 1);
    const std::string rest = whole.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || !parsePort(rest.c_str() + 1, false, parsed.port))) {
      return false;
    }
  } else {
    const size_t colon = whole.find(':');
    // Exactly one colon splits off a port; ::1 has two and is taken whole, with the default port.
    if (colon != std::string::npos && whole.find(':', colon + 1) == std::string::npos) {
      parsed.host = whole.substr(0, colon);
      if (!parsePort(whole.c_str() + colon + 1, false, parsed.port)) return false;
    } else {
      // No colon, or several: a name or an IPv6 address without a port.
      parsed.host = whole;
    }
  }
  if (parsed.host.empty()) return false;
  for (const char c : parsed.host) {
    // Bytes outside ASCII fail here whether char is signed or not.
    if (c <= ' ' || c > '~' || c == '[' || c == ']' || c == '/') return false;
  }
  target = parsed;
  return true;
}

}  // namespace net
