#pragma once

#include <miniupnpc/miniupnpc.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "router/PortGateway.h"

namespace lumarind {

// An Internet gateway device, asked over UPnP through miniupnpc.
class UpnpGateway : public PortGateway {
public:
    // Searches the network for a valid gateway device for at most
    // kUpnpDiscoveryTime, or reads the target's description URL only;
    // nothing when no gateway device answers.
    static std::unique_ptr<UpnpGateway> Find(const RouterTarget& target);

    ~UpnpGateway() override;
    UpnpGateway(const UpnpGateway&) = delete;
    UpnpGateway& operator=(const UpnpGateway&) = delete;

    std::string_view Protocol() const override;
    AddressAnswer ExternalAddress() override;
    // A router that keeps only permanent mappings (error 725) is asked again
    // for one; it is removed at the end all the same.
    MappingAnswer Map(int port, int leaseSeconds) override;
    RouterAnswer Unmap(int port) override;

private:
    using Arguments = std::vector<std::pair<std::string, std::string>>;
    struct Reply {
        RouterAnswer answer;
        int errorCode = 0;
        std::string value;  // the value asked for, when accepted
    };

    UpnpGateway() = default;
    // One SOAP action on the connection service, with the router's own error
    // code and text when it refuses, and the named value of its reply.
    Reply call(const char* action, const Arguments& arguments, const char* valueName = nullptr) const;
    Reply addPortMapping(int port, int leaseSeconds) const;

    UPNPUrls urls_{};
    IGDdatas data_{};
    std::string lanAddress_;
    bool connected_ = false;
};

}  // namespace lumarind
