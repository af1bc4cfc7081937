#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumarind {

// The IPv4 addresses of the interfaces that are up, loopback left out, in the
// order the system lists them; 127.0.0.1 when there is none. Nothing when
// the system cannot list its interfaces.
std::optional<std::vector<std::string>> MachineIPv4Addresses();

// The one the album's address shows: the last of them.
std::optional<std::string> AlbumMachineAddress();

}  // namespace lumarind
