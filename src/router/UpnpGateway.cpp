/*
 * Talks UPnP to an Internet gateway device through miniupnpc. Find fills the device's URLs,
 * service data, this machine's LAN address and whether the device reports a connection. It gets
 * these by network discovery or from one description URL. Each router request goes through `call`,
 * which builds miniupnpc's null-terminated argument list, sends one SOAP action and parses the
 * reply. An `errorCode` in the reply becomes a refusal with a readable reason. ExternalAddress,
 * Map and Unmap are thin wrappers over `call`. Map asks once more for a permanent mapping when the
 * router accepts only those.
 */
#include "router/UpnpGateway.h"

#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <miniupnpc/upnpreplyparse.h>

#include <cstdlib>

#include "base/TextUtil.h"
#include "router/RouterConstants.h"
#include "router/RouterTexts.h"

namespace lumarind {

namespace texts = router_texts;

namespace {

// Answers of UPNP_GetValidIGD.
constexpr int kConnectedGateway = 1;
constexpr int kDisconnectedGateway = 2;
// Hops a discovery packet may take: the router is the next one.
constexpr unsigned char kDiscoveryTtl = 2;
// Room for an IPv4 address in text, as miniupnpc writes it.
constexpr int kAddressTextSize = 64;

// Lets a unique_ptr hand the discovery list back to miniupnpc when Find returns.
struct DeviceListDeleter {
    void operator()(UPNPDev* list) const { freeUPNPDevlist(list); }
};

// The reply buffer of simpleUPnPcommand is released with free.
struct ReplyDeleter {
    void operator()(char* buffer) const { std::free(buffer); }
};

// The parsed names and values of one SOAP reply.
class ReplyValues {
public:
    // Parses on construction and clears the parsed list on destruction, so the list does not
    // outlive one reply.
    ReplyValues(const char* buffer, int size) { ParseNameValue(buffer, size, &data_); }
    ~ReplyValues() { ClearNameValueList(&data_); }
    ReplyValues(const ReplyValues&) = delete;
    ReplyValues& operator=(const ReplyValues&) = delete;

    std::string operator[](const char* name)
    {
        const char* value = GetValueFromNameValueList(&data_, name);
        // A missing name reads as empty; `call` relies on this to tell a refusal from an answer.
        return value ? value : "";
    }

private:
    NameValueParserData data_{};
};

std::string reasonOf(int code, const std::string& routerText)
{
    // Prefers the router's own text, then miniupnpc's text for the code, then the code alone; a
    // 725 without a description uses strupnperror's text if it has one.
    if (!routerText.empty())
        return Format(texts::kCodeAndText, {code, routerText});
    if (const char* known = strupnperror(code))
        return Format(texts::kCodeAndText, {code, known});
    return Format(texts::kCodeOnly, {code});
}

}  // namespace

std::unique_ptr<UpnpGateway> UpnpGateway::Find(const RouterTarget& target)
{
    // Created first, so miniupnpc writes the URLs and data straight into the gateway's own fields.
    std::unique_ptr<UpnpGateway> gateway(new UpnpGateway);
    char lanAddress[kAddressTextSize] = {};
    if (target.searchNetwork) {
        int error = 0;
        const std::unique_ptr<UPNPDev, DeviceListDeleter> devices(
            upnpDiscover(static_cast<int>(kUpnpDiscoveryTime.count()), nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0,
                         kDiscoveryTtl, &error));
        if (!devices)
            return nullptr;
        const int found =
            UPNP_GetValidIGD(devices.get(), &gateway->urls_, &gateway->data_, lanAddress, sizeof lanAddress);
        // Any other answer counts as no gateway, and NAT-PMP is tried next.
        if (found != kConnectedGateway && found != kDisconnectedGateway)
            return nullptr;
        // A device that says it is not connected is still returned; ExternalAddress then refuses,
        // and the keeper reports Refused.
        gateway->connected_ = found == kConnectedGateway;
    } else {
        if (target.upnpDescriptionUrl.empty())
            return nullptr;
        // Only the result 1 counts as a device read from the URL.
        if (UPNP_GetIGDFromUrl(target.upnpDescriptionUrl.c_str(), &gateway->urls_, &gateway->data_, lanAddress,
                               sizeof lanAddress) != 1)
            return nullptr;
        // As discovery would have judged it.
        gateway->connected_ = UPNPIGD_IsConnected(&gateway->urls_, &gateway->data_) != 0;
    }
    // Sent later as the internal client of every mapping.
    gateway->lanAddress_ = lanAddress;
    return gateway;
}

UpnpGateway::~UpnpGateway()
{
    FreeUPNPUrls(&urls_);
}

std::string_view UpnpGateway::Protocol() const
{
    return texts::kUpnp;
}

UpnpGateway::Reply UpnpGateway::call(const char* action, const Arguments& arguments, const char* valueName) const
{
    // The entries point into `arguments`' strings, which outlive this call.
    std::vector<UPNParg> list;
    for (const auto& [name, value] : arguments)
        list.push_back(UPNParg{name.c_str(), value.c_str()});
    // miniupnpc reads arguments until this null pair.
    list.push_back(UPNParg{nullptr, nullptr});

    Reply reply;
    int size = 0;
    const std::unique_ptr<char, ReplyDeleter> buffer(
        simpleUPnPcommand(-1, urls_.controlURL, data_.first.servicetype, action, list.data(), &size));
    // No buffer means no reply, which counts as a refusal with kNoAnswer.
    if (!buffer) {
        reply.answer.reason = texts::kNoAnswer;
        return reply;
    }
    ReplyValues values(buffer.get(), size);
    // A reply that carries an error code is a refusal, whatever else it holds.
    const std::string code = values["errorCode"];
    if (!code.empty()) {
        // A code that is not a number reads as 0.
        reply.errorCode = std::atoi(code.c_str());
        reply.answer.reason = reasonOf(reply.errorCode, values["errorDescription"]);
        return reply;
    }
    reply.answer.accepted = true;
    if (valueName)
        reply.value = values[valueName];
    return reply;
}

AddressAnswer UpnpGateway::ExternalAddress()
{
    AddressAnswer answer;
    // A gateway that reported no connection is not asked.
    if (!connected_) {
        answer.reason = texts::kNotConnected;
        return answer;
    }
    Reply reply = call("GetExternalIPAddress", {}, "NewExternalIPAddress");
    // Copies only the accepted flag and the reason; the address is set next.
    static_cast<RouterAnswer&>(answer) = std::move(reply.answer);
    answer.address = std::move(reply.value);
    return answer;
}

UpnpGateway::Reply UpnpGateway::addPortMapping(int port, int leaseSeconds) const
{
    const std::string portText = std::to_string(port);
    // The outside and inside ports are the same, and the empty remote host means any sender.
    return call("AddPortMapping", {{"NewRemoteHost", ""},
                                   {"NewExternalPort", portText},
                                   {"NewProtocol", "TCP"},
                                   {"NewInternalPort", portText},
                                   {"NewInternalClient", lanAddress_},
                                   {"NewEnabled", "1"},
                                   {"NewPortMappingDescription", std::string(kMappingDescription)},
                                   {"NewLeaseDuration", std::to_string(leaseSeconds)}});
}

MappingAnswer UpnpGateway::Map(int port, int leaseSeconds)
{
    Reply reply = addPortMapping(port, leaseSeconds);
    // Asked again only once, and only when a lease was asked for. The returned lease of 0 then
    // tells the keeper the mapping is permanent.
    if (reply.errorCode == kUpnpOnlyPermanentLeases && leaseSeconds != 0) {
        leaseSeconds = 0;
        reply = addPortMapping(port, leaseSeconds);
    }
    MappingAnswer answer;
    static_cast<RouterAnswer&>(answer) = std::move(reply.answer);
    // The outside port is always the port asked for, even when the router refused.
    answer.externalPort = port;
    answer.leaseSeconds = leaseSeconds;
    return answer;
}

RouterAnswer UpnpGateway::Unmap(int port)
{
    return call("DeletePortMapping",
                {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(port)}, {"NewProtocol", "TCP"}})
        .answer;
}

}  // namespace lumarind
