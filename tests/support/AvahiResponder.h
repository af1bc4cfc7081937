#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace lumarind::test {

// An mDNS responder of the test's own: a private message bus and an Avahi
// daemon that talks on the loopback interface only, so nothing reaches the
// network. Programs find it through DBUS_SYSTEM_BUS_ADDRESS (Environment()).
// The daemon keeps its pid file at a fixed place, so responders of different
// test processes take turns through a lock file. A process reads the bus's
// address once, so every responder of one test process uses the same one.
class AvahiResponder {
public:
    AvahiResponder();
    ~AvahiResponder();
    AvahiResponder(const AvahiResponder&) = delete;
    AvahiResponder& operator=(const AvahiResponder&) = delete;

    // "DBUS_SYSTEM_BUS_ADDRESS=unix:path=...": this process's bus, which is
    // there only while a responder runs.
    static std::string Environment();
    // Points this process's own mDNS clients at that bus; before their first use.
    static void UseInThisProcess();
    // The services of `type` the responder knows, as avahi-browse's parsable
    // lines of resolved services ("=;lo;IPv4;<name>;...;<port>;...").
    std::string Browse(const std::string& type) const;

private:
    std::filesystem::path dir_;
    int turn_ = -1;
    std::optional<ChildProcess> bus_;
    std::optional<ChildProcess> daemon_;
};

}  // namespace lumarind::test
