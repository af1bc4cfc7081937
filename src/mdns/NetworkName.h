#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumarind {

// An mDNS service of this machine, announced through the Avahi daemon so that
// browsers and phones on the home network find it by name.
struct NetworkService {
    std::string name;  // as people read it, e.g. the album's title
    std::string type;  // "_http._tcp" or "_https._tcp"
    std::uint16_t port = 0;
};

// What became of an announcement, told from Avahi's own thread.
struct NetworkNameEvent {
    enum class Kind {
        NoResponder,  // no Avahi daemon runs: nothing is announced
        Announced,    // on the network under `name` (another when the first was taken)
        Failed,       // the daemon refused or went away; `detail` says why
    };
    Kind kind;
    std::string name;
    std::string host;  // this machine's name on the network ("host.local"), once known
    std::string detail;
};

// One announcement at a time. Avahi's calls run on a thread of its own,
// owned here; the destructor withdraws what is announced and ends it. The
// listener is called on that thread (or in Announce) and must not call back.
class NetworkName {
public:
    using Listener = std::function<void(const NetworkNameEvent&)>;

    explicit NetworkName(Listener listener);
    ~NetworkName();
    NetworkName(const NetworkName&) = delete;
    NetworkName& operator=(const NetworkName&) = delete;

    // Announces `service` in place of what was announced; false when no
    // responder runs (the listener hears NoResponder too, once per call).
    bool Announce(const NetworkService& service);
    void Withdraw();
    // This machine's name on the network ("host.local"), once announced.
    // Not for the listener, which hears it in its events.
    std::optional<std::string> HostName() const;

    struct Avahi;  // the daemon's connection; defined where Avahi's headers are

private:
    Listener listener_;
    std::unique_ptr<Avahi> avahi_;
};

}  // namespace lumarind
