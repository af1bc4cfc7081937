#pragma once

#include <string>

#include "http/TLmEntityHeaderInfo.h"

namespace lumarind {

// Header fields that only requests carry. Username, Password,
// BasicAuthentication and ProxyConnection are never filled from a request:
// Basic credentials go to the request's AuthUserName and AuthPassword.
class TLmRequestHeaderInfo : public TLmEntityHeaderInfo {
public:
    void ParseHeaderLines() override;

    std::string Accept;
    std::string AcceptCharSet;
    std::string AcceptEncoding;
    std::string AcceptLanguage;
    std::string From;
    std::string Password;
    std::string Referer;
    std::string UserAgent;
    std::string Username;
    std::string Host;
    bool BasicAuthentication = false;
    std::string ProxyConnection;
};

}  // namespace lumarind
