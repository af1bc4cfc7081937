#pragma once

#include "http/TLmCookies.h"

namespace lumarind {

// The cookie collection of the request and response records.
class TLmServerCookies : public TLmCookies {};

}  // namespace lumarind
