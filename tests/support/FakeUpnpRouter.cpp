/*
 * Serves a fake router's UPnP side through a TLmHTTPServer whose handler sends every request to
 * answer. A GET of the description path returns the fixed device description; a POST to the
 * control path is parsed into an Action, recorded and handled by act, and its reply is wrapped in
 * a SOAP envelope or fault. lock_ guards the settings, the action log and the mapping table, which
 * connection threads and the test share; changed_ lets a stalled DeletePortMapping wait until the
 * router goes.
 */
#include "FakeUpnpRouter.h"

#include <regex>

#include "LoopbackBinding.h"
#include "WaitUntil.h"

namespace lumarind::test {

namespace {

constexpr const char* kDescriptionPath = "/rootDesc.xml";
constexpr const char* kControlPath = "/ctl/IPConn";
constexpr const char* kServiceType = "urn:schemas-upnp-org:service:WANIPConnection:1";

// An Internet gateway device as home routers describe themselves: the WAN
// device holds the connection device that holds the WANIPConnection service.
constexpr const char* kDescription = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Fake router</friendlyName>
<UDN>uuid:5d0e7a3c-0000-4000-8000-00000000f00d</UDN>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
)";

constexpr const char* kEnvelopeStart =
    R"(<?xml version="1.0"?>)"
    "\r\n"
    R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>)";
constexpr const char* kEnvelopeEnd = "</s:Body></s:Envelope>\r\n";

// The action named by the SOAPAction header ("service#Action", quoted).
std::string actionName(const std::string& header)
{
    // A quoted "urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping" gives
    // AddPortMapping; a header without '#' gives an empty name, which act answers with 401.
    const auto hash = header.find('#');
    if (hash == std::string::npos)
        return {};
    std::string name = header.substr(hash + 1);
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    return name;
}

std::map<std::string, std::string> argumentsOf(const std::string& body)
{
    // One per call: the fake answers on several connection threads at once.
    const std::regex argument(R"(<(New[A-Za-z]+)>([^<]*)</\1>)");
    std::map<std::string, std::string> arguments;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), argument); it != std::sregex_iterator(); ++it)
        arguments[(*it)[1]] = (*it)[2];
    return arguments;
}

}  // namespace

FakeUpnpRouter::FakeUpnpRouter()
{
    // Only the loopback binding is left, and the port is read from that first binding after
    // SetActive.
    server_.Bindings().Clear();
    AddLoopbackBinding(server_);
    // answer sorts requests by command and path itself, so POST requests are handled here as well.
    server_.OnCommandGet = [this](TLmPeerThread&, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        answer(request, response);
    };
    server_.SetActive(true);
    port_ = server_.Bindings()[0].Port;
}

FakeUpnpRouter::~FakeUpnpRouter()
{
    {
        const std::lock_guard guard(lock_);
        // Set under lock_ so a waiter in act cannot miss it between checking its condition and
        // sleeping; nothing else ends a wait started after StallRemovals, so without this a
        // stalled DeletePortMapping would never return.
        ending_ = true;
    }
    changed_.notify_all();
    server_.Shutdown();
}

std::string FakeUpnpRouter::DescriptionUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + kDescriptionPath;
}

void FakeUpnpRouter::SetExternalAddress(std::string address)
{
    const std::lock_guard guard(lock_);
    externalAddress_ = std::move(address);
}

void FakeUpnpRouter::RefuseMappings(int code, std::string description)
{
    const std::lock_guard guard(lock_);
    refusalCode_ = code;
    refusalDescription_ = std::move(description);
}

void FakeUpnpRouter::RequirePermanentLeases()
{
    const std::lock_guard guard(lock_);
    permanentOnly_ = true;
}

void FakeUpnpRouter::StallRemovals()
{
    const std::lock_guard guard(lock_);
    stallRemovals_ = true;
}

std::vector<FakeUpnpRouter::Action> FakeUpnpRouter::Actions() const
{
    const std::lock_guard guard(lock_);
    return actions_;
}

std::vector<FakeUpnpRouter::Action> FakeUpnpRouter::ActionsNamed(const std::string& name) const
{
    std::vector<Action> named;
    // Filters a copy taken under lock_, so the lock is not held while filtering and the copy's
    // entries can be moved out.
    for (Action& action : Actions())
        if (action.name == name)
            named.push_back(std::move(action));
    return named;
}

bool FakeUpnpRouter::WaitForActions(const std::string& name, std::size_t count) const
{
    return WaitUntil([&] { return ActionsNamed(name).size() >= count; });
}

std::map<int, FakeUpnpRouter::Action> FakeUpnpRouter::Mappings() const
{
    const std::lock_guard guard(lock_);
    return mappings_;
}

void FakeUpnpRouter::answer(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)
{
    response.ContentType = "text/xml; charset=\"utf-8\"";
    if (request.Command == "GET" && request.Document == kDescriptionPath) {
        response.ContentText = kDescription;
        return;
    }
    if (request.Command != "POST" || request.Document != kControlPath) {
        response.SetStatusCode(404);
        return;
    }
    const Action action{actionName(request.HeaderLines.ValueOf("SOAPAction")), argumentsOf(request.BodyText)};
    Reply reply;
    {
        std::unique_lock guard(lock_);
        // Recorded before act decides, so refused, unknown and stalled actions also show in
        // Actions().
        actions_.push_back(action);
        reply = act(action, guard);
    }
    std::string body = kEnvelopeStart;
    if (reply.errorCode != 0) {
        // A refusal becomes a SOAP fault with status 500 that carries the UPnP error code and
        // description.
        response.SetStatusCode(500);
        body += "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                std::to_string(reply.errorCode) + "</errorCode><errorDescription>" + reply.errorDescription +
                "</errorDescription></UPnPError></detail></s:Fault>";
    } else {
        body += "<u:" + action.name + "Response xmlns:u=\"" + kServiceType + "\">";
        // std::map gives the values in name order, as NewConnectionStatus, NewLastConnectionError,
        // NewUptime.
        for (const auto& [name, value] : reply.values)
            body += "<" + name + ">" + value + "</" + name + ">";
        body += "</u:" + action.name + "Response>";
    }
    response.ContentText = body + kEnvelopeEnd;
}

FakeUpnpRouter::Reply FakeUpnpRouter::act(const Action& action, std::unique_lock<std::mutex>& guard)
{
    Reply reply;
    // A missing argument reads as an empty string.
    const auto argument = [&](const char* name) {
        const auto it = action.arguments.find(name);
        return it == action.arguments.end() ? std::string() : it->second;
    };
    if (action.name == "GetStatusInfo") {
        reply.values = {{"NewConnectionStatus", "Connected"},
                        {"NewLastConnectionError", "ERROR_NONE"},
                        {"NewUptime", "4711"}};
    } else if (action.name == "GetExternalIPAddress") {
        reply.values = {{"NewExternalIPAddress", externalAddress_}};
    } else if (action.name == "AddPortMapping") {
        // A set refusal wins over the permanent-lease rule; a missing lease duration also counts
        // as not 0.
        if (refusalCode_ != 0) {
            reply.errorCode = refusalCode_;
            reply.errorDescription = refusalDescription_;
        } else if (permanentOnly_ && argument("NewLeaseDuration") != "0") {
            reply.errorCode = 725;
            reply.errorDescription = "OnlyPermanentLeasesSupported";
        } else {
            // Keyed by outside port, so a second AddPortMapping for the same port replaces the
            // first; std::stoi throws std::invalid_argument when NewExternalPort is missing or not
            // a number.
            mappings_[std::stoi(argument("NewExternalPort"))] = action;
        }
    } else if (action.name == "DeletePortMapping") {
        // Waits only after StallRemovals, and then until ending_ is set; wait releases lock_
        // meanwhile, so other actions and the test's reads go on.
        changed_.wait(guard, [this] { return !stallRemovals_ || ending_; });
        // Removing a port that holds no mapping is answered 714.
        if (mappings_.erase(std::stoi(argument("NewExternalPort"))) == 0) {
            reply.errorCode = 714;
            reply.errorDescription = "NoSuchEntryInArray";
        }
    } else {
        // Any other action, or one whose name could not be read, is answered 401.
        reply.errorCode = 401;
        reply.errorDescription = "Invalid Action";
    }
    return reply;
}

}  // namespace lumarind::test
