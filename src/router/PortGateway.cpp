/*
 * Tries UPnP first and falls back to NAT-PMP only when UPnP finds no gateway.
 */
#include "router/PortGateway.h"

#include "router/NatPmpGateway.h"
#include "router/UpnpGateway.h"

namespace lumarind {

std::unique_ptr<PortGateway> FindGateway(const RouterTarget& target)
{
    if (auto upnp = UpnpGateway::Find(target))
        return upnp;
    return NatPmpGateway::Find(target);
}

}  // namespace lumarind
