/*
 * Collects the addresses of the interfaces that are up, ranks them by use to another player, and
 * returns the best as text. addressOf formats and ranks one address; machineAddresses gathers,
 * sorts and cuts the list.
 */
#include "front/addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace {

struct Found {
  std::string text;
  int rank;  // 0 IPv4, 1 IPv6, 2 loopback or link-local: the order they are offered in
};

// False for families other than IPv4 and IPv6, which interfaces may also list.
bool addressOf(const sockaddr* address, Found& found) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const in_addr& ip = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    if (inet_ntop(AF_INET, &ip, text, sizeof text) == nullptr) return false;
    found = {text, (ntohl(ip.s_addr) >> 24) == 127 ? 2 : 0};
    return true;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (inet_ntop(AF_INET6, &ip, text, sizeof text) == nullptr) return false;
    const bool local = IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip);
    // The brackets keep the address's own colons apart from the one before a port.
    found = {std::string("[") + text + "]", local ? 2 : 1};
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> machineAddresses(size_t limit) {
  std::vector<Found> all;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      Found found;
      // An interface without an address has a null ifa_addr.
      if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
      if (!addressOf(entry->ifa_addr, found)) continue;
      if (std::none_of(all.begin(), all.end(),
                       [&](const Found& seen) { return seen.text == found.text; })) {
        all.push_back(found);
      }
    }
    freeifaddrs(list);
  }
  // Stable, so that addresses of equal rank keep the system's order.
  std::stable_sort(all.begin(), all.end(),
                   [](const Found& a, const Found& b) { return a.rank < b.rank; });
  // After the sort the first entry has the lowest rank, and rank 2 comes last, so the loop can
  // stop at the first of those.
  const bool anyOutside = !all.empty() && all.front().rank < 2;
  std::vector<std::string> addresses;
  for (const Found& found : all) {
    if (addresses.size() == limit || (anyOutside && found.rank == 2)) break;
    addresses.push_back(found.text);
  }
  if (addresses.empty()) addresses.push_back("127.0.0.1");
  return addresses;
}
