#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "router/PortReport.h"
#include "router/RouterConstants.h"
#include "router/RouterTarget.h"

namespace lumarind {

// Keeps the album's port open on the router while the album serves: maps it
// when asked to open, renews the mapping before its lease ends, and removes it
// when asked to close and when the keeper goes. Router calls take seconds, so
// they all run on a thread of the keeper's own and the calls below return at
// once. What happens reaches the listener on that thread, one report at a
// time, and only when it differs from the last one (a renewal that changes
// nothing stays quiet).
class PortKeeper {
public:
    using Listener = std::function<void(const PortReport& report)>;

    struct Options {
        RouterTarget target;
        int leaseSeconds = kRouterLeaseSeconds;
    };

    // The listener must be safe to call from another thread and must not wait
    // for the thread that drives the keeper.
    PortKeeper(Options options, Listener listener);
    // Removes the mapping, waiting at most kRouterExitWait for the router (no
    // longer when AwaitClosed gave up already). A router that takes longer is
    // left to the keeper's thread, which then tells nobody and ends by itself.
    ~PortKeeper();
    PortKeeper(const PortKeeper&) = delete;
    PortKeeper& operator=(const PortKeeper&) = delete;

    // Maps `port` on the router (the switch-on), or moves the mapping to it.
    void Open(int port);
    // Removes the mapping (the switch-off).
    void Close();
    // Waits until the keeper has carried out the last Open or Close and holds
    // no mapping; false when `limit` passed first.
    bool AwaitClosed(std::chrono::milliseconds limit);

private:
    struct Shared;
    class Worker;

    void request(std::optional<int> port);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool gaveUp_ = false;
};

}  // namespace lumarind
