#include "http/TLmEntityHeaderInfo.h"

#include <charconv>
#include <string>
#include <string_view>

#include "http/HttpDate.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

// A trimmed Content-Length value; a negative one is no length at all.
std::int64_t contentLengthOf(std::string_view text)
{
    std::int64_t value = 0;
    return ParseInt64(text, value) && value >= 0 ? value : kUnknownContentLength;
}

std::uint32_t rangeBound(std::string_view text)
{
    text = Trim(text);
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end ? value : 0;
}

// Only the first range of "bytes=start-end" is kept; a missing or unreadable
// bound is 0.
void parseRange(std::string_view range, std::uint32_t& start, std::uint32_t& end)
{
    start = 0;
    end = 0;
    if (!StartsWithText(range, kRangeUnitBytes) || !range.substr(kRangeUnitBytes.size()).starts_with('='))
        return;
    range.remove_prefix(kRangeUnitBytes.size() + 1);
    range = range.substr(0, range.find(','));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos)
        return;
    start = rangeBound(range.substr(0, dash));
    end = rangeBound(range.substr(dash + 1));
}

}  // namespace

void TLmEntityHeaderInfo::SetContentLength(std::int64_t value)
{
    contentLength_ = value;
    hasContentLength_ = value >= 0;
}

void TLmEntityHeaderInfo::ParseHeaderLines()
{
    Connection = HeaderLines.ValueOf(kHeaderConnection);
    ContentVersion = HeaderLines.ValueOf(kHeaderContentVersion);
    ContentEncoding = HeaderLines.ValueOf(kHeaderContentEncoding);
    ContentLanguage = HeaderLines.ValueOf(kHeaderContentLanguage);
    ContentType = HeaderLines.ValueOf(kHeaderContentType);
    SetContentLength(contentLengthOf(HeaderLines.ValueOf(kHeaderContentLength)));

    parseRange(HeaderLines.ValueOf(kHeaderRange), ContentRangeStart, ContentRangeEnd);
    Date = ParseHTTPDate(HeaderLines.ValueOf(kHeaderDate));
    Expires = ParseHTTPDate(HeaderLines.ValueOf(kHeaderExpires));
    LastModified = ParseHTTPDate(HeaderLines.ValueOf(kHeaderLastModified));
    Pragma = HeaderLines.ValueOf(kHeaderPragma);
}

}  // namespace lumarind
