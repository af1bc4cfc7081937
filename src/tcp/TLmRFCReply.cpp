#include "tcp/TLmRFCReply.h"

namespace lumarind {

std::string TLmRFCReply::FormattedReply() const
{
    std::string reply;
    if (Code < 1) {
        for (const std::string& line : Text)
            reply.append(line).append("\r\n");
        return reply;
    }
    const std::string code = std::to_string(Code);
    if (Text.empty())
        return code + "\r\n";
    for (std::size_t i = 0; i < Text.size(); ++i)
        reply.append(code).append(i + 1 < Text.size() ? "-" : " ").append(Text[i]).append("\r\n");
    return reply;
}

}  // namespace lumarind
