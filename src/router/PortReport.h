#pragma once

#include <string>
#include <string_view>

namespace lumarind {

enum class PortOutcome {
    Asking,         // a router is being looked for and asked
    Open,           // the router maps the port
    NoRouter,       // no router answered
    Refused,        // a router answered but did not map the port
    SharedAddress,  // the router's outside address is not reachable from the internet
    Closed,         // the mapping was removed
    NotClosed,      // removing the mapping failed
};

// One outcome of the port keeper, as it tells it.
struct PortReport {
    PortOutcome outcome = PortOutcome::Asking;
    int port = 0;                 // the album's port on this machine
    std::string protocol;         // the router's protocol, once one answered
    std::string externalAddress;  // Open
    int externalPort = 0;         // Open
    bool permanent = false;       // Open: the router keeps the mapping until it is removed
    std::string reason;           // Refused, NotClosed: the router's own reason

    bool operator==(const PortReport&) const = default;
};

// The album's address from outside: `scheme` ("http://"), the router's
// address, ":", the outside port and "/". Empty unless the port is open.
std::string OutsideAddress(const PortReport& report, std::string_view scheme);
// The words the status line adds after the album's address; empty when the
// keeper has nothing to say while serving (after closing).
std::string StatusPhrase(const PortReport& report, std::string_view scheme);
// The log line.
std::string LogLine(const PortReport& report, std::string_view scheme);

}  // namespace lumarind
