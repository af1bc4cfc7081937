#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tls/CertificatePair.h"

namespace lumarind {

// The names and addresses a browser may reach this machine by, which a
// certificate of its own must name.
struct MachineIdentity {
    std::string hostName;                  // the certificate's subject
    std::vector<std::string> dnsNames;     // "photos", "photos.local", "localhost"
    std::vector<std::string> ipAddresses;  // "127.0.0.1", "::1", "192.168.1.20"
};

// A new ECDSA P-256 key and a certificate for it, signed by itself with
// SHA-256, valid from a little before `now` for kCertificateLifetime, naming
// the machine's names and addresses (those that are no valid DNS name or IP
// address are left out). Raises ETlsError when OpenSSL fails.
CertificatePair MakeSelfSignedCertificate(const MachineIdentity& machine, std::chrono::system_clock::time_point now);

// The program's own certificate in `folder` (kCertificateFileName and
// kKeyFileName), as it stands after EnsureSelfSignedCertificate.
struct KeptCertificate {
    std::string certificateFile;
    std::string keyFile;
    std::chrono::system_clock::time_point notAfter;
    bool made = false;  // made now: missing, unusable or near its end before
};

// Reuses the certificate kept in `folder` until fewer than
// kCertificateRenewal are left of it; else makes one anew and writes both
// files, each to a temporary file that is then renamed over the old one. The
// key file is the owner's only (0600) from its creation on. Raises ETlsError
// naming the folder and the reason when the files cannot be written.
KeptCertificate EnsureSelfSignedCertificate(const std::string& folder, const MachineIdentity& machine,
                                            std::chrono::system_clock::time_point now);

}  // namespace lumarind
