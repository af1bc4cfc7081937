#pragma once

#include <string_view>

namespace lumarind {

// Whether an If-None-Match header names `etag` (a quoted entity tag): a
// list of tags, weak ones ("W/") compared by their value, or "*".
bool IfNoneMatchNames(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace lumarind
