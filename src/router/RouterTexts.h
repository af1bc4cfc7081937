#pragma once

#include <string_view>

// What the port keeper tells a person, in the log and after the address in
// the status line.
namespace lumarind::router_texts {

inline constexpr std::string_view kUpnp = "UPnP";
inline constexpr std::string_view kNatPmp = "NAT-PMP";

// The status line's words for each outcome.
inline constexpr std::string_view kAsking = "asking the router to open port %d";
inline constexpr std::string_view kFromOutside = "from outside: %s";
inline constexpr std::string_view kNoRouterAnswered = "no router answered";
inline constexpr std::string_view kRouterRefused = "the router refused (%s)";
inline constexpr std::string_view kSharedAddress =
    "your provider puts this network behind a shared address (carrier-grade NAT): "
    "the album cannot be reached from outside";

// Log lines: one of the words above, said as a sentence.
inline constexpr std::string_view kAskingLine = "Router: asking the router to open port %d.";
inline constexpr std::string_view kOpenLine = "Router: port %d is open (%s); from outside, the album is at %s";
inline constexpr std::string_view kOpenForGoodLine =
    "Router: port %d is open (%s, until the album stops); from outside, the album is at %s";
inline constexpr std::string_view kOnlyHereLine = "Router: %s; the album can be reached only from this network.";
inline constexpr std::string_view kSharedAddressLine = "Router: %s.";
inline constexpr std::string_view kClosedLine = "Router: port %d is closed again.";
inline constexpr std::string_view kNotClosedLine = "Router: port %d could not be closed (%s).";

// A router's reasons where it gives none of its own.
inline constexpr std::string_view kNoAnswer = "it did not answer";
inline constexpr std::string_view kNotConnected = "it says it is not connected to the internet";
inline constexpr std::string_view kCodeAndText = "%d %s";
inline constexpr std::string_view kCodeOnly = "error %d";

// NAT-PMP's result codes (RFC 6886); its answers carry no text.
inline constexpr std::string_view kNatPmpResults[] = {"Success", "Unsupported Version", "Not Authorized/Refused",
                                                      "Network Failure", "Out of resources", "Unsupported opcode"};

}  // namespace lumarind::router_texts
