/*
 * Talks NAT-PMP to a router through libnatpmp. Find opens the library on the default or a given
 * gateway and asks for the outside address, keeping that answer for the first ExternalAddress
 * call. After each request, awaitAnswer polls until an answer, an error or kNatPmpAnswerTime.
 * Errors are then sorted into the router's refusals, reported with their codes, and silence.
 */
#include "router/NatPmpGateway.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "base/TextUtil.h"
#include "router/RouterConstants.h"
#include "router/RouterTexts.h"

namespace lumarind {

namespace texts = router_texts;

namespace {

using Clock = std::chrono::steady_clock;

// libnatpmp turns a router's result code into one of its errors; these are
// the router's answers, every other error means it did not answer.
int routerResultOf(int error)
{
    // Maps each error back to the protocol's result code: 1 to 5, 0 for an unlisted code, and -1
    // for errors that are not a router's answer.
    switch (error) {
    case NATPMP_ERR_UNSUPPORTEDVERSION: return 1;
    case NATPMP_ERR_NOTAUTHORIZED: return 2;
    case NATPMP_ERR_NETWORKFAILURE: return 3;
    case NATPMP_ERR_OUTOFRESOURCES: return 4;
    case NATPMP_ERR_UNSUPPORTEDOPCODE: return 5;
    case NATPMP_ERR_UNDEFINEDERROR: return 0;  // a code outside the protocol's list
    default: return -1;
    }
}

std::string reasonOf(int error)
{
    const int result = routerResultOf(error);
    if (result < 0)
        return std::string(texts::kNoAnswer);
    // A code with an entry in kNatPmpResults is shown with its text; 0 and codes past the table
    // get the no-answer text.
    if (result > 0 && result < static_cast<int>(std::size(texts::kNatPmpResults)))
        return Format(texts::kCodeAndText, {result, texts::kNatPmpResults[result]});
    return std::string(texts::kNoAnswer);
}

bool answered(int result)
{
    // A non-negative result is an answer; a negative one counts only when it is a router's
    // refusal.
    return result >= 0 || routerResultOf(result) >= 0;
}

}  // namespace

std::unique_ptr<NatPmpGateway> NatPmpGateway::Find(const RouterTarget& target)
{
    int forceGateway = 0;
    in_addr forcedGateway{};
    // Without a network search, the target's address must parse as IPv4, or no gateway is tried.
    if (!target.searchNetwork) {
        if (target.natPmpGateway.empty() || ::inet_pton(AF_INET, target.natPmpGateway.c_str(), &forcedGateway) != 1)
            return nullptr;
        forceGateway = 1;
    }
    std::unique_ptr<NatPmpGateway> gateway(new NatPmpGateway);
    if (initnatpmp(&gateway->natpmp_, forceGateway, forcedGateway.s_addr) < 0)
        return nullptr;
    // open_ records that closenatpmp is owed, so a gateway dropped after a failed ask is still
    // closed by its destructor.
    gateway->open_ = true;
    gateway->found_ = gateway->askAddress();
    if (!gateway->found_)
        return nullptr;
    return gateway;
}

std::optional<AddressAnswer> NatPmpGateway::askAddress()
{
    if (sendpublicaddressrequest(&natpmp_) < 0)
        return std::nullopt;
    const Outcome outcome = awaitAnswer();
    if (!answered(outcome.result))
        return std::nullopt;
    AddressAnswer address;
    // A refusal is kept as an answer that was not accepted, with its reason; only a success reads
    // the public address.
    if (outcome.result < 0) {
        address.reason = reasonOf(outcome.result);
    } else {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &outcome.response.pnu.publicaddress.addr, text, sizeof text);
        address.accepted = true;
        address.address = text;
    }
    return address;
}

AddressAnswer NatPmpGateway::ExternalAddress()
{
    // exchange empties found_, so only the first call gets the answer from Find.
    std::optional<AddressAnswer> address = std::exchange(found_, std::nullopt);
    if (!address)
        address = askAddress();
    if (!address) {
        AddressAnswer silent;
        silent.reason = texts::kNoAnswer;
        return silent;
    }
    return *address;
}

NatPmpGateway::~NatPmpGateway()
{
    if (open_)
        closenatpmp(&natpmp_);
}

std::string_view NatPmpGateway::Protocol() const
{
    return texts::kNatPmp;
}

NatPmpGateway::Outcome NatPmpGateway::awaitAnswer()
{
    Outcome outcome;
    const Clock::time_point deadline = Clock::now() + kNatPmpAnswerTime;
    for (;;) {
        // libnatpmp resends the request itself when its retry time has come.
        timeval retry{};
        if (getnatpmprequesttimeout(&natpmp_, &retry) < 0)
            return outcome;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return outcome;
        // The poll waits until libnatpmp's next resend, at least 1 ms and never past the deadline;
        // readnatpmpresponseorretry then reads an answer or resends when due.
        const auto untilRetry = std::chrono::milliseconds(retry.tv_sec * 1000 + retry.tv_usec / 1000);
        pollfd socket{natpmp_.s, POLLIN, 0};
        ::poll(&socket, 1, static_cast<int>(std::clamp(untilRetry, std::chrono::milliseconds(1), left).count()));
        outcome.result = readnatpmpresponseorretry(&natpmp_, &outcome.response);
        if (outcome.result != NATPMP_TRYAGAIN)
            return outcome;
    }
}

MappingAnswer NatPmpGateway::mapping(int port, int externalPort, int leaseSeconds)
{
    MappingAnswer answer;
    if (sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_TCP, static_cast<uint16_t>(port),
                                  static_cast<uint16_t>(externalPort), static_cast<uint32_t>(leaseSeconds)) < 0) {
        answer.reason = texts::kNoAnswer;
        return answer;
    }
    const Outcome outcome = awaitAnswer();
    if (outcome.result < 0) {
        answer.reason = reasonOf(outcome.result);
        return answer;
    }
    answer.accepted = true;
    // The port and the lease come from the router's answer, not from the request.
    answer.externalPort = outcome.response.pnu.newportmapping.mappedpublicport;
    answer.leaseSeconds = static_cast<int>(outcome.response.pnu.newportmapping.lifetime);
    return answer;
}

MappingAnswer NatPmpGateway::Map(int port, int leaseSeconds)
{
    // A lease of 0 would remove the mapping: NAT-PMP has no permanent ones.
    return mapping(port, port, std::max(leaseSeconds, 1));
}

RouterAnswer NatPmpGateway::Unmap(int port)
{
    // An external port of 0 with a lease of 0 asks the router to remove this port's mapping.
    return mapping(port, 0, 0);
}

}  // namespace lumarind
