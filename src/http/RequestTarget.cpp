#include "http/RequestTarget.h"

#include <algorithm>

namespace lumarind {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The host between an authority's "user:password@" and ":port".
std::string hostOf(std::string_view authority)
{
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace

std::string UrlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::string_view digits = text.substr(i + 1, 2);
        int value = digits.empty() ? -1 : 0;
        for (const char digit : digits) {
            const int nibble = hexValue(digit);
            value = nibble < 0 || value < 0 ? -1 : value * 16 + nibble;
        }
        if (value > 0)
            out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

void DecodeParams(std::string_view text, NameValueList& params)
{
    params.clear();
    if (text.empty())
        return;
    for (;;) {
        const auto amp = text.find('&');
        std::string piece(text.substr(0, amp));
        std::replace(piece.begin(), piece.end(), '+', ' ');
        params.add(UrlDecode(piece));
        if (amp == std::string_view::npos)
            return;
        text.remove_prefix(amp + 1);
    }
}

TargetDocument DocumentOfTarget(std::string_view target)
{
    TargetDocument result;
    std::string r(target);
    std::replace(r.begin(), r.end(), '\\', '/');

    const auto scheme = r.find("://");
    const bool absolute = scheme != std::string::npos;
    if (absolute) {
        std::string_view rest = std::string_view(r).substr(scheme + 3);
        const auto slash = rest.find('/');
        result.host = hostOf(rest.substr(0, slash));
        r = "/" + std::string(slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1));
    }

    const auto equals = r.find('=');
    const std::size_t nameEnd = equals == std::string::npos ? r.size() : equals;
    const auto lastSlash = r.rfind('/', nameEnd == 0 ? 0 : nameEnd - 1);
    const std::size_t pathEnd = lastSlash == std::string::npos || lastSlash >= nameEnd ? 0 : lastSlash + 1;
    std::string path = r.substr(0, pathEnd);
    std::string name = r.substr(pathEnd, nameEnd - pathEnd);
    std::string tail = r.substr(nameEnd);
    if (absolute) {
        if (const auto hash = name.find('#'); hash != std::string::npos)
            name.resize(hash);
    } else if (const auto hash = tail.find('#'); hash != std::string::npos) {
        tail.resize(hash);
    }
    // The whole path is decoded: a name may hold "=" ("x=1 y.jpg"), and a
    // link to it must not be cut there.
    result.document = UrlDecode(path + name + tail);
    return result;
}

}  // namespace lumarind
