// This machine's addresses, as the other player would type them after --join: for the host's
// waiting screen.
#pragma once

#include <string>
#include <vector>

// The addresses of the machine's interfaces that are up, IPv4 first, then IPv6 in brackets; the
// loopback and IPv6 link-local addresses only when there is nothing else. At most limit of them.
std::vector<std::string> machineAddresses(size_t limit);
