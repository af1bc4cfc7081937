#pragma once

#include "http/TLmCookieRFC2109.h"

namespace lumarind {

// A cookie the server sends in a "Set-Cookie" line (the session cookie).
class TLmServerCookie : public TLmCookieRFC2109 {};

}  // namespace lumarind
