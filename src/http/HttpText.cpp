#include "http/HttpText.h"

#include <utility>

namespace lumarind {

std::string CutToken(std::string& text, std::string_view delimiter)
{
    // An empty delimiter counts as absent, so a caller looping until the
    // delimiter is gone always ends.
    const auto at = delimiter.empty() ? std::string::npos : text.find(delimiter);
    if (at == std::string::npos)
        return std::exchange(text, std::string{});
    std::string head = text.substr(0, at);
    text.erase(0, at + delimiter.size());
    return head;
}

}  // namespace lumarind
