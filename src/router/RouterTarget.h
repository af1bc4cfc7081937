#pragma once

#include <string>

namespace lumarind {

// Where the port keeper looks for a router. Normally it searches the network
// (UPnP discovery, then NAT-PMP at the default gateway). Tests point it at
// fake routers on loopback instead, and then nothing else is asked: a test
// never reaches the machine's real router.
struct RouterTarget {
    // The environment variables that only tests set: the URL of a UPnP
    // device description, and the IPv4 address of a NAT-PMP router.
    static constexpr const char* kUpnpUrlVariable = "LUMARIND_TEST_ROUTER_URL";
    static constexpr const char* kNatPmpGatewayVariable = "LUMARIND_TEST_NATPMP_GATEWAY";

    // Reads the two variables; when neither is set, the network is searched.
    static RouterTarget FromEnvironment();
    // Only the given fakes; an empty one is not asked at all.
    static RouterTarget Fakes(std::string upnpDescriptionUrl, std::string natPmpGateway);

    bool searchNetwork = true;
    std::string upnpDescriptionUrl;
    std::string natPmpGateway;
};

}  // namespace lumarind
