#include "TlsRawClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <csignal>
#include <cerrno>
#include <stdexcept>

namespace lumarind::test {

namespace {

std::string ReasonOf(unsigned long error)
{
    char text[256] = {};
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

[[noreturn]] void Fail(const std::string& what)
{
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    throw std::runtime_error("TlsRawClient: " + what + ": " + (error != 0 ? ReasonOf(error) : "no reason given"));
}

}  // namespace

TlsRawClient::TlsRawClient(int port, const TlsClientOptions& options)
    : RawClient(port), context_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free), ssl_(nullptr, &SSL_free)
{
    ERR_clear_error();
    // OpenSSL sends with write(), which would end the test with SIGPIPE when
    // the server has closed; the plain client's MSG_NOSIGNAL has no TLS twin.
    static const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeIgnored;
    // A server that neither answers nor closes cannot hold a test for ever.
    const timeval limit{kDefaultDeadline.count() / 1000, 0};
    ::setsockopt(Handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(Handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL_CTX* context = context_.get();
    if (context == nullptr)
        Fail("SSL_CTX_new");
    if (options.anyOldProtocol)
        SSL_CTX_set_security_level(context, 0);
    if (options.minVersion != 0)
        SSL_CTX_set_min_proto_version(context, options.minVersion);
    if (options.maxVersion != 0)
        SSL_CTX_set_max_proto_version(context, options.maxVersion);
    if (!options.ciphers.empty() && SSL_CTX_set_cipher_list(context, options.ciphers.c_str()) != 1)
        Fail("ciphers");
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (!options.trustedFile.empty()) {
        if (SSL_CTX_load_verify_locations(context, options.trustedFile.c_str(), nullptr) != 1)
            Fail("trusted certificate");
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(context), "127.0.0.1");
    }
    ssl_.reset(SSL_new(context));
    if (!ssl_ || SSL_set_fd(ssl_.get(), Handle()) != 1)
        Fail("SSL_new");
    if (SSL_connect(ssl_.get()) != 1)
        Fail("handshake");
}

TlsRawClient::~TlsRawClient() = default;

std::string TlsRawClient::Protocol() const
{
    return SSL_get_version(ssl_.get());
}

std::string TlsRawClient::Cipher() const
{
    return SSL_get_cipher_name(ssl_.get());
}

long TlsRawClient::SendSome(const char* bytes, std::size_t size)
{
    ERR_clear_error();
    const int sent = SSL_write(ssl_.get(), bytes, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    if (sent > 0)
        return sent;
    if (SSL_get_error(ssl_.get(), sent) != SSL_ERROR_SYSCALL || errno == 0)
        errno = ECONNRESET;
    return -1;
}

long TlsRawClient::ReceiveReady(char* buffer, std::size_t size)
{
    ERR_clear_error();
    errno = 0;
    const int received = SSL_read(ssl_.get(), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    if (received > 0)
        return received;
    switch (SSL_get_error(ssl_.get(), received)) {
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return -2;
    case SSL_ERROR_SYSCALL:
        if (errno == 0)
            return 0;
        if (errno == ECONNRESET)
            return -1;
        if (errno == EINTR || errno == EAGAIN)
            return -2;
        Fail("SSL_read");
    default:
        Fail("SSL_read");
    }
}

bool TlsRawClient::Buffered() const
{
    return SSL_has_pending(ssl_.get()) == 1;
}

}  // namespace lumarind::test
