#pragma once

#include <cstdint>
#include <string_view>

#include "http/TLmRequestHeaderInfo.h"

namespace lumarind {

// Whether the engine can tell where the request's body ends: 0 when it can
// (by one Content-Length, or because there is no body), else the status that
// refuses the request before anything of its body is read: 501 for a transfer
// coding other than identity, 400 for a Content-Length that is not one plain
// decimal count (negative, not a number, too large, or repeated with
// different values), 411 for a POST without any length.
std::int32_t BodyFramingStatus(const TLmRequestHeaderInfo& request, std::string_view command);

}  // namespace lumarind
