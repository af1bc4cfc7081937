#pragma once

#include <string>
#include <string_view>

namespace lumarind {

// Appends `text` as a JSON string, quotes included. File names need not be
// UTF-8: a byte that is not part of valid UTF-8 becomes U+FFFD, so the
// document always parses; quotes, backslashes and controls are escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace lumarind
