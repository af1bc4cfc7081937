/*
 * Each accepted connection gets a TLS handler that shares the server's one context and takes the
 * handshake timeout set at that moment.
 */
#include "tls/TLmServerIOHandlerTLS.h"

#include "tls/TLmIOHandlerTLS.h"

namespace lumarind {

TLmServerIOHandlerTLS::TLmServerIOHandlerTLS(std::shared_ptr<const TlsContext> context) : context_(std::move(context))
{
}

std::unique_ptr<TLmIOHandlerSocket> TLmServerIOHandlerTLS::NewHandler()
{
    return std::make_unique<TLmIOHandlerTLS>(context_, HandshakeTimeout);
}

}  // namespace lumarind
