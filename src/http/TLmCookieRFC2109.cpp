#include "http/TLmCookieRFC2109.h"

#include <string_view>

namespace lumarind {

namespace {

constexpr std::string_view kPartSeparator = "; ";

void addPart(std::string& text, std::string_view part)
{
    if (!text.empty())
        text += kPartSeparator;
    text += part;
}

void addAttribute(std::string& text, std::string_view name, std::string_view value)
{
    if (!value.empty())
        addPart(text, std::string(name) + '=' + std::string(value));
}

}  // namespace

std::string TLmCookieRFC2109::ServerText() const
{
    std::string text;
    if (!Value.empty())
        text = CookieName + '=' + Value;
    addAttribute(text, kCookiePath, Path);
    addAttribute(text, kCookieExpires, Expires);
    addAttribute(text, kCookieDomain, Domain);
    if (Secure)
        addPart(text, kCookieSecure);
    addAttribute(text, kCookieComment, Comment);
    addAttribute(text, kCookieVersion, Version);
    return text;
}

void TLmCookieRFC2109::ResetAttributes()
{
    TLmNetscapeCookie::ResetAttributes();
    MaxAge = kNoMaxAge;
    Version.clear();
    Comment.clear();
}

}  // namespace lumarind
