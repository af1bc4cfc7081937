#pragma once

#include <string>
#include <vector>

namespace lumarind {

// A numbered reply (greeting, refusal) with its text lines.
struct TLmRFCReply {
    int Code = 0;
    std::vector<std::string> Text;

    // The bytes on the wire: nothing for a code below 1 without text; the
    // bare lines for a code below 1; "code CR LF" without text; otherwise
    // every line but the last as "code-line", the last as "code line".
    std::string FormattedReply() const;
};

}  // namespace lumarind
