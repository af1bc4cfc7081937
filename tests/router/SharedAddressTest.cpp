// Which outside addresses cannot be reached from the internet: the edges of
// each range, and what lies just beyond them.
#include <gtest/gtest.h>

#include "router/SharedAddress.h"

namespace lumarind {
namespace {

TEST(SharedAddress, RangesOfProvidersAndHomesAndNoAddressAtAll)
{
    const struct {
        const char* address;
        bool shared;
    } cases[] = {
        {"100.64.0.0", true},     {"100.127.255.255", true}, {"100.63.255.255", false}, {"100.128.0.0", false},
        {"10.0.0.1", true},       {"10.255.255.255", true},  {"11.0.0.0", false},       {"9.255.255.255", false},
        {"172.16.0.0", true},     {"172.31.255.255", true},  {"172.15.255.255", false}, {"172.32.0.0", false},
        {"192.168.0.1", true},    {"192.168.255.255", true}, {"192.169.0.0", false},    {"192.167.255.255", false},
        {"203.0.113.7", false},   {"8.8.8.8", false},        {"", true},                {"0.0.0.0", true},
        {"not an address", true}, {"203.0.113", true},       {"::1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSharedAddress(c.address), c.shared) << c.address;
}

}  // namespace
}  // namespace lumarind
