#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "router/RouterTarget.h"

namespace lumarind {

// What a router said to one request. A refusal carries the router's own
// reason (its error code and text); a router that did not answer at all is
// a refusal too, with a reason that says so.
struct RouterAnswer {
    bool accepted = false;
    std::string reason;
};

struct AddressAnswer : RouterAnswer {
    std::string address;  // the router's outside IPv4 address
};

struct MappingAnswer : RouterAnswer {
    int externalPort = 0;
    int leaseSeconds = 0;  // 0: the router keeps the mapping until it is removed
};

// A router that maps a TCP port from its outside address to this machine.
// Every call blocks until the router answers or gives up (seconds): callers
// keep them off any thread a person waits on.
class PortGateway {
public:
    virtual ~PortGateway() = default;

    // "UPnP" or "NAT-PMP", for the log.
    virtual std::string_view Protocol() const = 0;
    virtual AddressAnswer ExternalAddress() = 0;
    // Maps `port` outside to `port` on this machine, for `leaseSeconds`.
    virtual MappingAnswer Map(int port, int leaseSeconds) = 0;
    virtual RouterAnswer Unmap(int port) = 0;
};

// The first router at `target` that answers: UPnP first, then NAT-PMP;
// nothing when none does.
std::unique_ptr<PortGateway> FindGateway(const RouterTarget& target);

}  // namespace lumarind
