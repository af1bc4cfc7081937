#include "http/EntityTag.h"

#include "base/TextUtil.h"

namespace lumarind {

namespace {

std::string_view withoutWeakMark(std::string_view tag)
{
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

}  // namespace

bool IfNoneMatchNames(std::string_view ifNoneMatch, std::string_view etag)
{
    if (Trim(ifNoneMatch) == "*")
        return true;
    const std::string_view wanted = withoutWeakMark(etag);
    while (!ifNoneMatch.empty()) {
        const auto comma = ifNoneMatch.find(',');
        const std::string_view tag = Trim(ifNoneMatch.substr(0, comma));
        if (!tag.empty() && withoutWeakMark(tag) == wanted)
            return true;
        if (comma == std::string_view::npos)
            break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace lumarind
