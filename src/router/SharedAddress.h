#pragma once

#include <string_view>

namespace lumarind {

// Whether the outside address a router reports cannot be reached from the
// internet: the providers' shared range 100.64.0.0/10 (carrier-grade NAT), a
// private range (10/8, 172.16/12, 192.168/16, which a router behind another
// router has), or no usable IPv4 address at all (empty, 0.0.0.0, garbage).
bool IsSharedAddress(std::string_view address);

}  // namespace lumarind
