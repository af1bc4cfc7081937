#include "http/BodyFraming.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpConstants.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {

// Digits only: no sign, no blanks inside, no list; nothing when the value
// does not fit.
std::optional<std::int64_t> plainCount(std::string_view text)
{
    text = Trim(text);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

std::int32_t BodyFramingStatus(const TLmRequestHeaderInfo& request, std::string_view command)
{
    std::vector<std::string> codings;
    request.HeaderLines.ValuesOf(kHeaderTransferEncoding, codings);
    for (const std::string& coding : codings)
        if (!SameText(Trim(coding), kIdentityCoding))
            return kStatusNotImplemented;

    std::vector<std::string> lengths;
    request.HeaderLines.ValuesOf(kHeaderContentLength, lengths);
    std::optional<std::int64_t> length;
    for (const std::string& text : lengths) {
        const std::optional<std::int64_t> value = plainCount(text);
        if (!value || (length && *length != *value))
            return kStatusBadRequest;
        length = value;
    }
    if (!length && command == "POST")
        return kStatusLengthRequired;
    return 0;
}

}  // namespace lumarind
