// The address a host shows the other player: the ranking of this computer's addresses.
#include <gtest/gtest.h>

#include "net/ShownAddress.h"

namespace {

TEST(ShownAddress, RanksReachableAddressesFirstAndLeavesOutTheUnreachable) {
    struct Case {
        const char* what;
        std::vector<std::string> addresses;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"this VM: loopback and a documentation address only",
         {"127.0.0.1", "::1", "192.0.2.2"},
         {"127.0.0.1"}},
        {"nothing at all", {}, {"127.0.0.1"}},
        {"a LAN address after a documentation one",
         {"127.0.0.1", "192.0.2.2", "192.168.1.20"},
         {"192.168.1.20"}},
        {"private before global, each range of the three",
         {"8.8.4.4", "172.20.0.5", "10.1.2.3", "192.168.0.9"},
         {"172.20.0.5", "10.1.2.3", "192.168.0.9", "8.8.4.4"}},
        {"172.32/16 is outside 172.16/12 and ranks as global",
         {"172.32.0.1", "172.15.255.1", "172.31.255.254"},
         {"172.31.255.254", "172.32.0.1", "172.15.255.1"}},
        {"link-local, the other documentation ranges, multicast and 0/8 are left out",
         {"169.254.3.4", "198.51.100.7", "203.0.113.9", "224.0.0.1", "0.0.0.0", "fe80::1", "2001:db8::5",
          "ff02::1", "::"},
         {"127.0.0.1"}},
        {"IPv4 before IPv6, unique-local IPv6 before global",
         {"2a01:4f8::1", "fd12:3456::7", "fe80::2", "203.0.113.1", "100.64.0.1"},
         {"100.64.0.1", "fd12:3456::7", "2a01:4f8::1"}},
        {"a v4-mapped address counts as its IPv4, duplicates once, junk ignored",
         {"::ffff:192.168.5.5", "192.168.5.5", "not-an-address", "", "10.0.0.1", "10.0.0.1"},
         {"192.168.5.5", "10.0.0.1"}},
    };
    // Comparing whole vectors checks order and duplicates as well as membership; a failed case
    // prints its description and the others still run.
    for (const Case& c : cases) {
        EXPECT_EQ(ShownAddress::ranked(c.addresses), c.shown) << c.what;
    }
}

// An IPv6 address already contains colons, so without brackets the port 7410 would read as one
// more group of it.
TEST(ShownAddress, PortsAreAddedWithBracketsAroundIpv6) {
    EXPECT_EQ(ShownAddress::with_port("192.168.1.20", 7410), "192.168.1.20:7410");
    EXPECT_EQ(ShownAddress::with_port("fd12:3456::7", 7410), "[fd12:3456::7]:7410");
}

// The addresses depend on the machine that runs the test, so only what holds on each one is
// checked.
TEST(ShownAddress, ThisComputerHasAtLeastItsLoopback) {
    const std::vector<std::string> addresses = ShownAddress::interface_addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_FALSE(ShownAddress::ranked(addresses).empty());
}

}  // namespace
