#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "http/TLmCookieRFC2109.h"
#include "http/TLmServerCookie.h"

namespace lumarind {

// An ordered collection of cookies that owns its items.
class TLmCookies {
public:
    TLmCookies() = default;
    virtual ~TLmCookies() = default;
    TLmCookies(const TLmCookies&) = delete;
    TLmCookies& operator=(const TLmCookies&) = delete;

    // A new request cookie filled from one "name=value" piece.
    TLmCookieRFC2109& AddFromText(std::string_view text);
    // A new, empty cookie to be sent.
    TLmServerCookie& AddServerCookie();

    // First index at or after `fromIndex` whose name equals `name` without
    // regard to case, or -1.
    int FindCookie(std::string_view name, int fromIndex = 0) const;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    TLmCookieRFC2109& operator[](std::size_t index) { return *items_[index]; }
    const TLmCookieRFC2109& operator[](std::size_t index) const { return *items_[index]; }
    void clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TLmCookieRFC2109>> items_;
};

}  // namespace lumarind
