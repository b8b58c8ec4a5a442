/*
 * Finds this computer's addresses and orders them for showing to another player.
 * interface_addresses() produces numeric texts in the form ranked() reads; ranked() parses them,
 * drops those to which rank_of() gives no rank, and sorts the rest by the order of the Rank
 * enumerators, so moving an enumerator changes what is shown first. The methods share no state.
 */
#include "net/ShownAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <optional>

namespace {
// Lower ranks are shown first; no rank: never shown.
enum Rank { PRIVATE_V4, GLOBAL_V4, LOCAL_V6, GLOBAL_V6 };

bool in_v4(std::uint32_t address, std::uint32_t network, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (address & mask) == (network & mask);
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

std::optional<Rank> rank_of(const boost::asio::ip::address& address) {
    if (address.is_v4()) {
        const std::uint32_t a = address.to_v4().to_uint();
        struct Range {
            std::uint32_t network;
            int bits;
        };
        // This network, loopback, link-local, the documentation ranges, multicast and above.
        static constexpr std::array<Range, 7> SKIPPED{{{v4(0, 0, 0, 0), 8},
                                                       {v4(127, 0, 0, 0), 8},
                                                       {v4(169, 254, 0, 0), 16},
                                                       {v4(192, 0, 2, 0), 24},
                                                       {v4(198, 51, 100, 0), 24},
                                                       {v4(203, 0, 113, 0), 24},
                                                       {v4(224, 0, 0, 0), 3}}};
        for (const Range& range : SKIPPED)
            if (in_v4(a, range.network, range.bits)) return std::nullopt;
        if (in_v4(a, v4(10, 0, 0, 0), 8) || in_v4(a, v4(172, 16, 0, 0), 12) ||
            in_v4(a, v4(192, 168, 0, 0), 16))
            return PRIVATE_V4;
        return GLOBAL_V4;
    }
    const boost::asio::ip::address_v6 a = address.to_v6();
    if (a.is_loopback() || a.is_unspecified() || a.is_link_local() || a.is_multicast() || a.is_site_local())
        return std::nullopt;
    const boost::asio::ip::address_v6::bytes_type b = a.to_bytes();
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return std::nullopt;  // 2001:db8::/32
    // The mask ignores the lowest bit, so first bytes 0xfc and 0xfd both match.
    if ((b[0] & 0xfe) == 0xfc) return LOCAL_V6;                                             // fc00::/7
    // Only the top three bits count: first bytes 0x20 to 0x3f match. The documentation range lies
    // inside, so it has to be ruled out earlier.
    if ((b[0] & 0xe0) == 0x20) return GLOBAL_V6;                                            // 2000::/3
    return std::nullopt;
}
}  // namespace

std::vector<std::string> ShownAddress::ranked(const std::vector<std::string>& addresses) {
    std::vector<std::pair<Rank, std::string>> kept;
    for (const std::string& text : addresses) {
        boost::system::error_code bad;
        boost::asio::ip::address address = boost::asio::ip::make_address(text, bad);
        if (bad) continue;
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
        const std::optional<Rank> rank = rank_of(address);
        if (!rank) continue;
        // Duplicates are compared in the library's own spelling, so "FD00::1" and "fd00:0::1" both
        // become "fd00::1" and count once.
        const std::string shown = address.to_string();
        const bool seen =
            std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == shown; });
        if (!seen) kept.emplace_back(*rank, shown);
    }
    // Stable: within a rank the interfaces keep the system's order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [rank, text] : kept) out.push_back(std::move(text));
    if (out.empty()) out.push_back("127.0.0.1");
    return out;
}

std::vector<std::string> ShownAddress::interface_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, which ranked() turns into 127.0.0.1.
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        const void* raw = nullptr;
        if (family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        // Families other than IPv4 and IPv6 leave raw null and are skipped. The text buffer is
        // sized for IPv6, the longer of the two forms.
        if (raw && ::inet_ntop(family, raw, text, sizeof text)) out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

std::string ShownAddress::with_port(const std::string& host, unsigned port) {
    // A colon occurs in a numeric IPv6 address but not in an IPv4 one: "fd00::1" with port 7410
    // gives "[fd00::1]:7410".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
