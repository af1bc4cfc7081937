#pragma once

#include <memory>

#include "tcp/TLmServerIOHandlerSocket.h"
#include "tls/TlsConstants.h"

namespace lumarind {

class TlsContext;

// Accepts as the socket handler does and hands each connection over in a
// TLmIOHandlerTLS, whose handshake then happens on the connection's own
// thread: a slow client never holds up accepting.
class TLmServerIOHandlerTLS : public TLmServerIOHandlerSocket {
public:
    explicit TLmServerIOHandlerTLS(std::shared_ptr<const TlsContext> context);

    // Milliseconds for the whole handshake; change it only while the server
    // is inactive.
    int HandshakeTimeout = kHandshakeTimeout;

protected:
    std::unique_ptr<TLmIOHandlerSocket> NewHandler() override;

private:
    std::shared_ptr<const TlsContext> context_;
};

}  // namespace lumarind
