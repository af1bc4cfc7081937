#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http/TLmCustomHTTPServer.h"

namespace lumarind::test {

// A home router's UPnP side on 127.0.0.1, at a port the system picks, served
// by the program's own HTTP engine: a device description of an Internet
// gateway device with a WANIPConnection service, whose control URL answers
// the SOAP actions the port keeper sends (GetStatusInfo,
// GetExternalIPAddress, AddPortMapping, DeletePortMapping) as a router does.
// It records every action with its arguments and can be told to refuse.
class FakeUpnpRouter {
public:
    struct Action {
        std::string name;
        std::map<std::string, std::string> arguments;  // NewExternalPort -> "8080", ...
    };

    FakeUpnpRouter();
    ~FakeUpnpRouter();
    FakeUpnpRouter(const FakeUpnpRouter&) = delete;
    FakeUpnpRouter& operator=(const FakeUpnpRouter&) = delete;

    // Where discovery is pointed in the tests (LUMARIND_TEST_ROUTER_URL).
    std::string DescriptionUrl() const;

    // The outside address it reports ("203.0.113.7" at first; empty: none).
    void SetExternalAddress(std::string address);
    // AddPortMapping answers with this UPnP error, as 718 ConflictInMappingEntry.
    void RefuseMappings(int code, std::string description);
    // AddPortMapping answers 725 OnlyPermanentLeasesSupported to any lease but 0.
    void RequirePermanentLeases();
    // DeletePortMapping gets no answer until the router goes.
    void StallRemovals();

    std::vector<Action> Actions() const;
    std::vector<Action> ActionsNamed(const std::string& name) const;
    // Waits until it was asked `name` at least `count` times.
    bool WaitForActions(const std::string& name, std::size_t count) const;
    // The mappings it holds now, by outside port.
    std::map<int, Action> Mappings() const;

private:
    void answer(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response);
    // The SOAP reply's body, or an error code and text for a fault.
    struct Reply {
        std::map<std::string, std::string> values;
        int errorCode = 0;
        std::string errorDescription;
    };
    Reply act(const Action& action, std::unique_lock<std::mutex>& guard);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::string externalAddress_ = "203.0.113.7";
    int refusalCode_ = 0;
    std::string refusalDescription_;
    bool permanentOnly_ = false;
    bool stallRemovals_ = false;
    bool ending_ = false;
    std::vector<Action> actions_;
    std::map<int, Action> mappings_;
    TLmHTTPServer server_;
    int port_ = 0;
};

}  // namespace lumarind::test
