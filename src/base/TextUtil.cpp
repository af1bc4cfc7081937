#include "base/TextUtil.h"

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
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), std::get<std::int64_t>(value_)).ptr;
        out.append(digits, end);
        return;
    }
    throw std::invalid_argument(std::string("Format: argument does not fit %") + conversion);
}

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::string out;
    FormatTo(out, pattern, args);
    return out;
}

void FormatTo(std::string& out, std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::size_t room = out.size() + pattern.size();
    for (const FormatArg& arg : args)
        room += arg.TextSize();
    out.reserve(room);
    auto next = args.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        // The text up to the next '%' goes over in one piece.
        const std::size_t percent = std::min(pattern.find('%', i), pattern.size());
        out.append(pattern.data() + i, percent - i);
        i = percent;
        if (i + 1 >= pattern.size()) {
            out.append(pattern.substr(i));
            break;
        }
        const char conversion = pattern[i + 1];
        if (conversion == '%') {
            out += '%';
            i += 2;
        } else if ((conversion == 's' || conversion == 'd') && next != args.end()) {
            (next++)->appendTo(out, conversion);
            i += 2;
        } else {
            out += '%';
            ++i;
        }
    }
}

}  // namespace lumarind
