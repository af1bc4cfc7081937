#pragma once

#include "tcp/TLmTCPServer.h"

namespace lumarind::test {

// Adds a binding on 127.0.0.1 at a port the system picks. The port is set
// explicitly: a server's default port (80 for the HTTP engine) would make two
// tests running at once collide.
inline TLmSocketHandle& AddLoopbackBinding(TLmTCPServer& server)
{
    TLmSocketHandle& binding = server.Bindings().Add();
    binding.IP = "127.0.0.1";
    binding.Port = 0;
    return binding;
}

}  // namespace lumarind::test
