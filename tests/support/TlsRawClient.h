#pragma once

#include <memory>
#include <string>

#include "RawClient.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace lumarind::test {

// How a TlsRawClient shakes hands. Versions are OpenSSL's numbers
// (TLS1_2_VERSION); 0 leaves OpenSSL's default.
struct TlsClientOptions {
    int minVersion = 0;
    int maxVersion = 0;
    // Allows what today's defaults refuse (TLS 1.1), to see the server refuse it.
    bool anyOldProtocol = false;
    std::string ciphers{};  // TLS 1.2 cipher list; empty: OpenSSL's default
    // With a file, the server's certificate must lead to it and name 127.0.0.1.
    std::string trustedFile{};
};

// A RawClient whose bytes travel over TLS: the handshake happens in the
// constructor, which throws std::runtime_error with OpenSSL's reason when it
// fails. Send and the reads carry application data; Reset, ShutdownWrite and
// Close act on the socket below.
class TlsRawClient : public RawClient {
public:
    explicit TlsRawClient(int port, const TlsClientOptions& options = {});
    ~TlsRawClient() override;

    std::string Protocol() const;  // "TLSv1.3"
    std::string Cipher() const;    // "TLS_AES_128_GCM_SHA256"

protected:
    long SendSome(const char* bytes, std::size_t size) override;
    long ReceiveReady(char* buffer, std::size_t size) override;
    bool Buffered() const override;

private:
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context_;
    std::unique_ptr<SSL, void (*)(SSL*)> ssl_;
};

}  // namespace lumarind::test
