#pragma once

#include <cstdint>
#include <optional>

namespace lumarind {

// The process's limit on open descriptors (RLIMIT_NOFILE) and what it allows
// the server. Every connection holds at least one descriptor, so a connection
// cap above the limit only turns a flood of clients into failing accepts.

// Raises the soft limit to the hard one: the usual soft limit of 1024 is far
// below what the system lets a server hold. Returns the soft limit in force
// afterwards (nothing when unlimited); a refused raise keeps the old one.
std::optional<std::uint64_t> RaiseOpenFilesLimit();

// The soft limit in force now; nothing when unlimited or unreadable.
std::optional<std::uint64_t> OpenFilesLimit();

// The connection cap the limit allows: the smaller of `configured` (0 =
// unlimited) and the limit less the descriptors kept for everything that is
// not a connection. Always at least 1; 0 only when both are unlimited.
int EffectiveMaxConnections(int configured, std::optional<std::uint64_t> descriptorLimit);

}  // namespace lumarind
