#pragma once

#include <memory>
#include <utility>

#include "tcp/TLmSocketHandle.h"
#include "tcp/TLmTCPConnection.h"

namespace lumarind {

class TLmTCPServer;

// A connection accepted by a server.
class TLmTCPServerConnection : public TLmTCPConnection {
public:
    explicit TLmTCPServerConnection(TLmTCPServer* server, std::shared_ptr<TLmSocketHandle> binding = nullptr)
        : server_(server), binding_(std::move(binding))
    {
    }

    TLmTCPServer* Server() const { return server_; }
    // The listening binding it was accepted on; none for a connection made
    // by other means.
    const std::shared_ptr<TLmSocketHandle>& Binding() const { return binding_; }

private:
    TLmTCPServer* const server_;
    const std::shared_ptr<TLmSocketHandle> binding_;
};

}  // namespace lumarind
