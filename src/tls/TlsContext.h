#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <memory>

#include "tls/CertificatePair.h"
#include "tls/OpenSslHandles.h"

namespace lumarind {

// What every TLS connection of a server shares: its certificate and key and
// the protocol choices. TLS 1.2 and 1.3 only; in 1.2 only ECDHE with AES-GCM
// or ChaCha20-Poly1305; no compression, no renegotiation. Sessions are not
// resumed (no cache, no tickets): every connection makes a full handshake,
// which an ECDSA key keeps cheap, and no ticket key needs keeping secret.
// Buffers are released while a connection is idle, and the kernel encrypts
// what is sent where it can (kernel TLS).
//
// Immutable once made; connections on any thread share it.
class TlsContext {
public:
    // Raises ETlsError when OpenSSL refuses the pair. kernelTls false keeps
    // all encryption in OpenSSL, to compare the two.
    explicit TlsContext(const CertificatePair& pair, bool kernelTls = true);

    SSL_CTX* Handle() const { return context_.get(); }
    std::chrono::system_clock::time_point NotAfter() const { return notAfter_; }

private:
    SslCtxPtr context_;
    std::chrono::system_clock::time_point notAfter_;
};

}  // namespace lumarind
