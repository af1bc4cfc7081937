#pragma once

#include <istream>
#include <memory>
#include <string>

#include "http/NameValueList.h"
#include "http/TLmRequestHeaderInfo.h"
#include "http/TLmServerCookies.h"

namespace lumarind {

class TLmHTTPSession;

// One parsed HTTP request, built and destroyed by the engine around the
// handling of that request.
class TLmHTTPRequestInfo : public TLmRequestHeaderInfo {
public:
    // Adds one cookie per "name=value" piece of every "Cookie" line, in the
    // order sent.
    void ReadRequestCookies();

    bool HasAuthorization = false;
    // An "Authorization" header was sent but gave no Basic credentials (another
    // scheme, or credentials that do not decode); AuthUserName and
    // AuthPassword are then empty.
    bool AuthorizationUnusable = false;
    TLmServerCookies Cookies;
    NameValueList Params;  // decoded parameters, one "name=value" per line
    // Stream that received the body, owned by the request; std::iostream so
    // that the connection can fill it and a handler read it back.
    std::unique_ptr<std::iostream> PostStream;
    std::string RequestLine;
    std::string RemoteAddress;
    // Shared with the session list, so that a session ended meanwhile (expiry,
    // a close from elsewhere) stays valid until this request lets it go.
    std::shared_ptr<TLmHTTPSession> Session;
    std::string Document;
    std::string Command;
    std::string Version;
    std::string AuthUserName;
    std::string AuthPassword;
    std::string RawParams;
    std::string QueryString;
    std::string BodyText;
};

}  // namespace lumarind
