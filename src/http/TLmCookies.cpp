#include "http/TLmCookies.h"

#include <algorithm>
#include <utility>

#include "base/TextUtil.h"

namespace lumarind {

TLmCookieRFC2109& TLmCookies::AddFromText(std::string_view text)
{
    auto& cookie = *items_.emplace_back(std::make_unique<TLmCookieRFC2109>());
    cookie.ParseText(text);
    return cookie;
}

TLmServerCookie& TLmCookies::AddServerCookie()
{
    auto cookie = std::make_unique<TLmServerCookie>();
    auto& added = *cookie;
    items_.push_back(std::move(cookie));
    return added;
}

int TLmCookies::FindCookie(std::string_view name, int fromIndex) const
{
    for (std::size_t i = static_cast<std::size_t>(std::max(fromIndex, 0)); i < items_.size(); ++i)
        if (SameText(items_[i]->CookieName, name))
            return static_cast<int>(i);
    return -1;
}

}  // namespace lumarind
