#pragma once

#include <string_view>

// Messages of the TLS layer; the reasons that fill their last %s come from
// the system or from OpenSSL.
namespace lumarind::tls_texts {

inline constexpr std::string_view kCannotReadCertificate = "The HTTPS certificate %s cannot be read: %s";
inline constexpr std::string_view kCannotReadKey = "The HTTPS key %s cannot be read: %s";
inline constexpr std::string_view kKeyDoesNotMatch = "The HTTPS key %s does not belong to the certificate %s: %s";
inline constexpr std::string_view kCannotMakeCertificate = "No certificate for HTTPS can be made in %s: %s";
inline constexpr std::string_view kCannotSetUp = "TLS cannot be set up: %s";
inline constexpr std::string_view kNoCertificateInFile = "no certificate (PEM) in it";
inline constexpr std::string_view kNoKeyInFile = "no private key (PEM) in it";
inline constexpr std::string_view kCertificateExpired = "it expired on %s";
inline constexpr std::string_view kUnknownReason = "unknown reason";

// The subject of the certificate this program makes.
inline constexpr std::string_view kCertificateSubject = "Lumarind on %s";
inline constexpr std::string_view kCertificateOrganization = "Lumarind";

}  // namespace lumarind::tls_texts
