#pragma once

#include <chrono>
#include <string_view>

namespace lumarind {

// How long a mapping is asked for. An hour: a program that ends without
// removing its mapping (a crash, a power cut) leaves the port open for at
// most that long. Renewed at half of what the router granted.
inline constexpr int kRouterLeaseSeconds = 3600;
// A router that keeps mappings for good (UPnP error 725) is asked again at
// this interval all the same, so that a restarted router gets the mapping back.
inline constexpr int kPermanentLeaseRefreshSeconds = kRouterLeaseSeconds / 2;
// The shortest wait between two attempts, whatever a router grants.
inline constexpr std::chrono::seconds kShortestRenewal{1};

// How long UPnP discovery listens for routers on the network.
inline constexpr std::chrono::milliseconds kUpnpDiscoveryTime{2000};
// How long a NAT-PMP router has to answer one request, retries included.
inline constexpr std::chrono::milliseconds kNatPmpAnswerTime{2000};
// At exit, how long the program waits for the router to remove the mapping:
// a router that does not answer never holds the program's end for longer.
inline constexpr std::chrono::milliseconds kRouterExitWait{3000};

// The name a router lists the mapping under.
inline constexpr std::string_view kMappingDescription = "Lumarind";

// UPnP's code for "this router only keeps mappings for good".
inline constexpr int kUpnpOnlyPermanentLeases = 725;

}  // namespace lumarind
