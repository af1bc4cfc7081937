#pragma once

#include <string>
#include <string_view>

#include "http/NameValueList.h"

namespace lumarind {

// "%" and two hexadecimal digits (fewer at the end) give that byte; a value of
// 0 or digits that are not hexadecimal give nothing; "+" stays as it is.
std::string UrlDecode(std::string_view text);

// Replaces `params` by one decoded line per "&"-separated piece of `text`,
// "+" read as a blank; empty pieces give empty lines.
void DecodeParams(std::string_view text, NameValueList& params);

struct TargetDocument {
    std::string document;
    std::string host;  // from an absolute target, else empty
};

// The decoded document of a request target without its query: "\" read as
// "/", an absolute target's scheme and authority taken off, a fragment cut
// off (from the name before the first "=" of an absolute target, else from
// the text after that "="), and the whole rest decoded.
TargetDocument DocumentOfTarget(std::string_view target);

}  // namespace lumarind
