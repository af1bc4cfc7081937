#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// The text with "&", "<", ">" and '"' written as character references, safe
// inside an XML or HTML element or a quoted attribute.
std::string EscapeMarkup(std::string_view text);

}  // namespace lumarind
