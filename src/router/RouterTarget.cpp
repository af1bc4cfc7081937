/*
 * Builds the router target from two test-only environment variables. Setting either one turns the
 * network search off and uses only the given fakes.
 */
#include "router/RouterTarget.h"

#include <cstdlib>

namespace lumarind {

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to an empty value.
    return value ? value : "";
}

}  // namespace

RouterTarget RouterTarget::FromEnvironment()
{
    std::string url = variable(kUpnpUrlVariable);
    std::string gateway = variable(kNatPmpGatewayVariable);
    // Both empty keeps the default, which searches the network.
    if (url.empty() && gateway.empty())
        return RouterTarget{};
    return Fakes(std::move(url), std::move(gateway));
}

RouterTarget RouterTarget::Fakes(std::string upnpDescriptionUrl, std::string natPmpGateway)
{
    return RouterTarget{false, std::move(upnpDescriptionUrl), std::move(natPmpGateway)};
}

}  // namespace lumarind
