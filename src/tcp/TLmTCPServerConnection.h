#pragma once

#include "tcp/TLmTCPConnection.h"

namespace lumarind {

class TLmTCPServer;

// A connection accepted by a server.
class TLmTCPServerConnection : public TLmTCPConnection {
public:
    explicit TLmTCPServerConnection(TLmTCPServer* server) : server_(server) {}

    TLmTCPServer* Server() const { return server_; }

private:
    TLmTCPServer* const server_;
};

}  // namespace lumarind
