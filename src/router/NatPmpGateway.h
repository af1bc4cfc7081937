#pragma once

#include <natpmp.h>

#include <memory>
#include <optional>
#include <string>

#include "router/PortGateway.h"

namespace lumarind {

// A router asked over NAT-PMP through libnatpmp: the default gateway, or the
// target's address. Each request waits at most kNatPmpAnswerTime for its
// answer, retries included.
class NatPmpGateway : public PortGateway {
public:
    // Asks for the router's outside address; nothing when no router answers.
    static std::unique_ptr<NatPmpGateway> Find(const RouterTarget& target);

    ~NatPmpGateway() override;
    NatPmpGateway(const NatPmpGateway&) = delete;
    NatPmpGateway& operator=(const NatPmpGateway&) = delete;

    std::string_view Protocol() const override;
    // The first time, the answer that found the router; later, a new one.
    AddressAnswer ExternalAddress() override;
    MappingAnswer Map(int port, int leaseSeconds) override;
    RouterAnswer Unmap(int port) override;

private:
    // libnatpmp's result for the request just sent: its answer, or an error
    // (NATPMP_TRYAGAIN when the time ran out).
    struct Outcome {
        int result = NATPMP_TRYAGAIN;
        natpmpresp_t response{};
    };

    NatPmpGateway() = default;
    Outcome awaitAnswer();
    // Asks for the outside address; nothing when the router does not answer.
    std::optional<AddressAnswer> askAddress();
    MappingAnswer mapping(int port, int externalPort, int leaseSeconds);

    natpmp_t natpmp_{};
    bool open_ = false;
    std::optional<AddressAnswer> found_;
};

}  // namespace lumarind
