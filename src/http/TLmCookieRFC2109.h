#pragma once

#include <cstdint>
#include <string>

#include "http/HttpConstants.h"
#include "http/TLmNetscapeCookie.h"

namespace lumarind {

// A cookie with the attributes of RFC 2109; request cookies are of this kind.
class TLmCookieRFC2109 : public TLmNetscapeCookie {
public:
    // The text of a "Set-Cookie" line: "name=value" (left out when the value
    // is empty), then path, expires, domain, secure, comment and version, each
    // only when set, the parts joined by "; ".
    std::string ServerText() const;

    std::int64_t MaxAge = kNoMaxAge;
    std::string Version;
    std::string Comment;

protected:
    void ResetAttributes() override;
};

}  // namespace lumarind
