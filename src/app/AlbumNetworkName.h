#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "album/AlbumLog.h"
#include "mdns/NetworkName.h"

namespace lumarind {

// The album announced under its title on the home network while it is
// served, so that it is found as http://<host>.local:<port>/. Without an mDNS
// responder one log line in the run says so and nothing else changes.
class AlbumNetworkName {
public:
    explicit AlbumNetworkName(AlbumLog& log);

    void ServerStarted(const std::string& title, std::uint16_t port);
    void ServerStopped();
    // "http://host.local:8080/" while announced, else "".
    std::string Address() const;

private:
    void told(const NetworkNameEvent& event);

    AlbumLog& log_;
    mutable std::mutex lock_;  // address_ and port_, which Avahi's thread writes
    std::string address_;
    std::uint16_t port_ = 0;
    bool toldNoResponder_ = false;  // said once a run, not at every switch
    NetworkName name_;  // last: its thread ends before the fields above go
};

}  // namespace lumarind
