/*
 * Builds the server's shared OpenSSL context from a certificate pair in one pass. Any step OpenSSL
 * refuses becomes an ETlsError whose text names that step.
 */
#include "tls/TlsContext.h"

#include <openssl/err.h>

#include <string_view>

#include "base/TextUtil.h"
#include "tls/ETlsError.h"
#include "tls/TlsConstants.h"
#include "tls/TlsTexts.h"

namespace lumarind {

namespace {

// The SSL_CTX setters used here return 1 on success, so any other value throws, with `what` naming
// the step in the reason.
void Check(int result, std::string_view what)
{
    if (result != 1)
        throw ETlsError(Format(tls_texts::kCannotSetUp, {OpenSslReason(what)}));
}

}  // namespace

TlsContext::TlsContext(const CertificatePair& pair, bool kernelTls) : notAfter_(pair.NotAfter())
{
    // Empties this thread's OpenSSL error queue first, so errors from earlier, unrelated calls are
    // not still on it when one of these steps fails.
    ERR_clear_error();
    context_.reset(SSL_CTX_new(TLS_server_method()));
    // A null context goes through Check as a failed result, so it raises the same error as a
    // refused setter.
    if (!context_)
        Check(0, "SSL_CTX_new");
    SSL_CTX* context = context_.get();
    Check(SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION), "TLS 1.2");
    Check(SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION), "TLS 1.3");
    Check(SSL_CTX_set_cipher_list(context, kTls12Ciphers), kTls12Ciphers);
    Check(SSL_CTX_set_ciphersuites(context, kTls13Ciphers), kTls13Ciphers);
    // The server's order of ciphers decides (AES-128-GCM, the fastest where
    // the processor has AES instructions), unless the client puts
    // ChaCha20 first, as one without them does.
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                     SSL_OP_PRIORITIZE_CHACHA | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF |
                                     (kernelTls ? SSL_OP_ENABLE_KTLS : 0));
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    Check(SSL_CTX_set_num_tickets(context, 0), "no tickets");
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
    Check(SSL_CTX_use_certificate(context, pair.certificate.get()), "certificate");
    // Chain certificates are added after the leaf is set; add1 takes its own reference, so the
    // pair keeps its copies.
    for (const X509Ptr& link : pair.chain)
        Check(static_cast<int>(SSL_CTX_add1_chain_cert(context, link.get())), "chain");
    Check(SSL_CTX_use_PrivateKey(context, pair.key.get()), "key");
    // Checks that the key matches the certificate just set, so a mismatched pair fails here rather
    // than at the first handshake.
    Check(SSL_CTX_check_private_key(context), "key");
}

}  // namespace lumarind
