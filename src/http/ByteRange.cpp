#include "http/ByteRange.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/TextUtil.h"
#include "http/HttpConstants.h"

namespace lumarind {

namespace {

constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

// Digits only; a number beyond 64 bits counts as huge, which is still
// meaningful ("from far beyond the end", "up to the end").
std::optional<std::int64_t> digitsValue(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
    }
    return value;
}

ByteRangeRequest part(std::int64_t first, std::int64_t last)
{
    return {ByteRangeRequest::Kind::Part, first, last - first + 1};
}

}  // namespace

ByteRangeRequest ParseByteRange(std::string_view header, std::int64_t size)
{
    const ByteRangeRequest whole;
    const ByteRangeRequest unsatisfiable{ByteRangeRequest::Kind::Unsatisfiable};
    header = Trim(header);
    const auto equals = header.find('=');
    if (equals == std::string_view::npos || !SameText(Trim(header.substr(0, equals)), kRangeUnitBytes))
        return whole;
    const std::string_view spec = Trim(header.substr(equals + 1));
    const auto dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = Trim(spec.substr(0, dash));
    const std::string_view lastText = Trim(spec.substr(dash + 1));

    if (firstText.empty()) {  // "-n": the last n bytes
        const auto count = digitsValue(lastText);
        if (!count)
            return whole;
        if (*count == 0 || size == 0)
            return unsatisfiable;
        return part(size - std::min(*count, size), size - 1);
    }
    const auto first = digitsValue(firstText);
    const auto last = lastText.empty() ? std::optional(kHuge) : digitsValue(lastText);
    if (!first || !last || *last < *first)
        return whole;
    if (*first >= size)
        return unsatisfiable;
    return part(*first, std::min(*last, size - 1));
}

std::string ContentRangeValue(const ByteRangeRequest& range, std::int64_t size)
{
    std::string value(kRangeUnitBytes);
    if (range.kind == ByteRangeRequest::Kind::Part)
        value += ' ' + std::to_string(range.first) + '-' + std::to_string(range.first + range.length - 1);
    else
        value += " *";
    return value + '/' + std::to_string(size);
}

}  // namespace lumarind
