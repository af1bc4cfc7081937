#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// A cookie with the attributes of the original Netscape proposal.
class TLmNetscapeCookie {
public:
    TLmNetscapeCookie() = default;
    virtual ~TLmNetscapeCookie() = default;
    TLmNetscapeCookie(const TLmNetscapeCookie&) = delete;
    TLmNetscapeCookie& operator=(const TLmNetscapeCookie&) = delete;

    // Takes one "name=value" piece of a request's cookie text (never holding
    // ";"): the name is the text before the first "=", the value the rest
    // (both empty without "="); every attribute goes back to its default.
    // Parsing the text already held changes nothing.
    void ParseText(std::string_view text);

    std::string CookieText;  // the last text parsed into the cookie
    std::string Domain;
    std::string Expires;
    std::string CookieName;
    std::string Path;
    bool Secure = false;
    std::string Value;

protected:
    // Puts the attributes (all but the name, value and text) back to their
    // defaults; derived cookies add their own.
    virtual void ResetAttributes();
};

}  // namespace lumarind
