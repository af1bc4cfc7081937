#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tls/OpenSslHandles.h"

namespace lumarind {

// A server's certificate, the certificates that lead from it to its
// authority (often none), and its private key.
struct CertificatePair {
    X509Ptr certificate;
    std::vector<X509Ptr> chain;
    EvpPkeyPtr key;

    // The end of the certificate's validity.
    std::chrono::system_clock::time_point NotAfter() const;
};

// Reads a PEM certificate file (the server's certificate first, its chain
// after it) and a PEM key file. Raises ETlsError naming the file and the
// reason when one cannot be read or holds nothing usable, and when the key
// is not the certificate's.
CertificatePair ReadCertificatePair(const std::string& certificateFile, const std::string& keyFile);

// The PEM texts of a pair: the certificate with its chain, and the key.
std::string CertificatePem(const CertificatePair& pair);
std::string PrivateKeyPem(const CertificatePair& pair);

// A moment as the log shows it: "2027-10-01 08:00 UTC".
std::string CertificateDate(std::chrono::system_clock::time_point moment);

// The reason of OpenSSL's latest error on this thread, or `fallback` when it
// has none; the thread's error queue is cleared.
std::string OpenSslReason(std::string_view fallback);

}  // namespace lumarind
