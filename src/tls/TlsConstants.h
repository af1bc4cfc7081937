#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

// The TLS layer's named limits and choices, in one place.
namespace lumarind {

// The whole handshake, from the accept to the first byte of a request, must
// be over within this many milliseconds; a client that sends nothing, or
// trickles its hello, is dropped then.
inline constexpr int kHandshakeTimeout = 10000;

// A plain-HTTP request on the HTTPS port: its head is read up to this size
// (within the handshake's time) to answer it with a redirect.
inline constexpr std::size_t kRedirectHeadLimit = 8192;
// After the redirect, what the client still sends is read and dropped, at
// most this much, so that its unread bytes do not turn the close into a
// reset that would take the answer with it.
inline constexpr std::size_t kRedirectDrainLimit = 65536;
inline constexpr int kRedirectDrainTime = 1000;

// The first byte of every TLS record that starts a handshake.
inline constexpr unsigned char kTlsHandshakeRecord = 0x16;

// TLS 1.2 suites: forward secrecy (ECDHE) with an AEAD cipher only, ECDSA
// keys first (the certificate this program makes), RSA for one brought along.
inline constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
inline constexpr const char* kTls13Ciphers = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// The certificate this program makes for itself: valid for 825 days (the
// longest some phones accept for a server's certificate), made anew once
// fewer than 30 days are left.
inline constexpr std::chrono::hours kCertificateLifetime{825 * 24};
inline constexpr std::chrono::hours kCertificateRenewal{30 * 24};
// Valid from a little before it is made, for a clock that lags behind.
inline constexpr std::chrono::hours kCertificateBackdating{1};
inline constexpr std::string_view kCertificateFileName = "lumarind-certificate.pem";
inline constexpr std::string_view kKeyFileName = "lumarind-key.pem";

}  // namespace lumarind
