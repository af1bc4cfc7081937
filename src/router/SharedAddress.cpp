/*
 * Judges a router's reported IPv4 address by parsing it, converting it to host order and masking
 * it against each listed prefix. Unparseable and all-zero input count as unreachable too.
 */
#include "router/SharedAddress.h"

#include <arpa/inet.h>

#include <cstdint>
#include <string>

namespace lumarind {

namespace {

struct Range {
    std::uint32_t network;
    int prefixLength;
};

constexpr Range kSharedRanges[] = {
    {0x64400000u, 10},  // 100.64.0.0/10
    {0x0A000000u, 8},   // 10.0.0.0/8
    {0xAC100000u, 12},  // 172.16.0.0/12
    {0xC0A80000u, 16},  // 192.168.0.0/16
};

bool inRange(std::uint32_t address, const Range& range)
{
    // Keeps the top `prefixLength` bits; for 10 the mask is 0xFFC00000. Every listed prefix is
    // between 1 and 32, so the shift stays below 32.
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - range.prefixLength);
    return (address & mask) == range.network;
}

}  // namespace

bool IsSharedAddress(std::string_view address)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, std::string(address).c_str(), &parsed) != 1)
        return true;
    // Host order, so the comparison matches the constants in the table.
    const std::uint32_t value = ntohl(parsed.s_addr);
    if (value == 0)
        return true;
    for (const Range& range : kSharedRanges)
        if (inRange(value, range))
            return true;
    return false;
}

}  // namespace lumarind
