#pragma once

#include <string>
#include <string_view>

// Text operations of the HTTP layer.
namespace lumarind {

// Returns the part of `text` before the first occurrence of `delimiter`
// (case-sensitive) and leaves the part after it in `text`; without an
// occurrence returns all of `text` and leaves it empty.
std::string CutToken(std::string& text, std::string_view delimiter);

}  // namespace lumarind
