#pragma once

#include <string>
#include <vector>

// Which of this computer's addresses a host shows the other player: the addresses another
// computer can reach, best first. Private LAN IPv4 (10/8, 172.16/12, 192.168/16) comes first,
// then other global IPv4, then IPv6 (unique-local before global); loopback, link-local,
// unspecified, multicast and documentation addresses are left out. When nothing is left the one
// address is 127.0.0.1 (only this computer can join).
class ShownAddress {
  public:
    // `addresses` (numeric, IPv4 or IPv6, duplicates and unparsable ones allowed) ranked as
    // above, without duplicates; never empty.
    static std::vector<std::string> ranked(const std::vector<std::string>& addresses);
    // The numeric addresses of this computer's interfaces that are up (getifaddrs).
    static std::vector<std::string> interface_addresses();
    // "HOST:PORT", with an IPv6 host in brackets.
    static std::string with_port(const std::string& host, unsigned port);
};
