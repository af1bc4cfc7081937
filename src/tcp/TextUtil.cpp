#include "tcp/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace lumarind {

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {

template <typename Integer>
bool parseWhole(std::string_view text, Integer& value)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

bool ParseInt32(std::string_view text, int& value)
{
    return parseWhole(text, value);
}

bool ParseInt64(std::string_view text, std::int64_t& value)
{
    return parseWhole(text, value);
}

void FormatArg::appendTo(std::string& out, char conversion) const
{
    if (const auto* text = std::get_if<std::string_view>(&value_)) {
        if (conversion == 's') {
            out += *text;
            return;
        }
    } else if (conversion == 'd') {
        out += std::to_string(std::get<std::int64_t>(value_));
        return;
    }
    throw std::invalid_argument(std::string("Format: argument does not fit %") + conversion);
}

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        const char conversion = pattern[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if ((conversion == 's' || conversion == 'd') && next != args.end()) {
            (next++)->appendTo(out, conversion);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace lumarind
