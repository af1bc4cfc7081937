#include "http/TLmNetscapeCookie.h"

namespace lumarind {

void TLmNetscapeCookie::ParseText(std::string_view text)
{
    if (text == CookieText)
        return;
    CookieText = text;
    ResetAttributes();
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        CookieName.clear();
        Value.clear();
    } else {
        CookieName = text.substr(0, equals);
        Value = text.substr(equals + 1);
    }
}

void TLmNetscapeCookie::ResetAttributes()
{
    Domain.clear();
    Expires.clear();
    Path.clear();
    Secure = false;
}

}  // namespace lumarind
