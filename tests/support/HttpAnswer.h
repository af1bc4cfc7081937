#pragma once

// Pieces of a raw HTTP answer as a RawClient reads it.
#include <cctype>
#include <string>
#include <string_view>

namespace lumarind::test {

inline std::string StatusLineOf(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

inline std::string BodyOf(const std::string& answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The value of the first header line of that name, in any letter case; ""
// when there is none.
inline std::string HeaderValueOf(const std::string& answer, std::string_view name)
{
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string marker = lower("\r\n" + std::string(name) + ": ");
    const auto at = lower(head).find(marker);
    if (at == std::string::npos)
        return {};
    const auto start = at + marker.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace lumarind::test
