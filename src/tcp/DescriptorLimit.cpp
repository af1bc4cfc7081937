/*
 * Works out how many connections to accept from the process's open-files limit.
 * RaiseOpenFilesLimit lifts the soft limit to the hard one and reports the result. OpenFilesLimit
 * only reads it, and both return nothing for an unlimited or unreadable limit.
 * EffectiveMaxConnections then keeps kReservedDescriptors back for other files and caps the
 * configured count by what is left.
 */
#include "tcp/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "tcp/TcpConstants.h"

namespace lumarind {

namespace {

std::optional<std::uint64_t> SoftLimitOf(const rlimit& limit)
{
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::optional<std::uint64_t> RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    // When raising fails, the old soft limit is kept and reported.
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return SoftLimitOf(limit);
}

std::optional<std::uint64_t> OpenFilesLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    return SoftLimitOf(limit);
}

int EffectiveMaxConnections(int configured, std::optional<std::uint64_t> descriptorLimit)
{
    // With no known limit the configured count stands, and a negative one becomes 0.
    if (!descriptorLimit)
        return std::max(configured, 0);
    // A small limit keeps half of itself for connections rather than none.
    const std::uint64_t reserve = std::min<std::uint64_t>(kReservedDescriptors, *descriptorLimit / 2);
    constexpr auto kLargestCap = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // At least one connection is always allowed, and the result still fits in an int.
    const std::uint64_t allowed = std::clamp<std::uint64_t>(*descriptorLimit - reserve, 1, kLargestCap);
    // A configured count of 0 or less means as many as the limit allows.
    if (configured <= 0)
        return static_cast<int>(allowed);
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(configured), allowed));
}

}  // namespace lumarind
