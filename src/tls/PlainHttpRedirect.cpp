#include "tls/PlainHttpRedirect.h"

#include <algorithm>
#include <cstdio>

#include "base/TextUtil.h"

namespace lumarind {

namespace {

// Only uppercase letters, '-' and '_' pass, so "GET" is accepted and "get" is not.
bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.';
}

// "name", "name:port", "[v6]" or "[v6]:port" with nothing a header or an
// address could be broken with; nothing else.
std::optional<std::string_view> HostAndPort(std::string_view host, std::string_view& port)
{
    // `port` is cleared first so that every rejected form leaves it empty. Example: "photos:8080"
    // gives "photos" with port "8080"; "[::1]:443" gives "[::1]", brackets kept, with "443";
    // "[::1]x" is refused.
    std::string_view name = host;
    port = {};
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        name = host.substr(0, close + 1);
        const std::string_view inside = host.substr(1, close - 1);
        if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) {
                return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
            }))
            return std::nullopt;
        host.remove_prefix(close + 1);
        if (!host.empty() && !host.starts_with(':'))
            return std::nullopt;
        port = host.empty() ? host : host.substr(1);
    } else {
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
        }
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsHostChar))
            return std::nullopt;
    }
    // At most five characters, all digits; an empty port passes and lets the caller use the
    // server's port.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit))
        return std::nullopt;
    return name;
}

// The document of a request target: origin form as it is, the path of an
// absolute form, "/" for anything else; bytes outside visible ASCII escaped.
std::string DocumentOf(std::string_view target)
{
    if (!target.starts_with('/')) {
        const std::size_t scheme = target.find("://");
        const std::size_t path = scheme == std::string_view::npos ? std::string_view::npos : target.find('/', scheme + 3);
        target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
    }
    std::string document;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        // Space, control bytes, DEL and bytes above 0x7e become "%XX", so "/a b" turns into
        // "/a%20b"; four chars hold the three characters and the terminator.
        if (byte > 0x20 && byte < 0x7f) {
            document += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            document += escaped;
        }
    }
    return document;
}

std::string_view NextLine(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without a '\n' the whole rest is the last line and rest becomes empty, so a following call
    // returns an empty line and ends a header loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

bool RequestHeadComplete(std::string_view head)
{
    // Bare "\n" line ends count too, matching what NextLine accepts.
    return head.find("\r\n\r\n") != std::string_view::npos || head.find("\n\n") != std::string_view::npos;
}

std::optional<std::string> RedirectToHttps(std::string_view head, std::string_view serverAddress, int serverPort)
{
    std::string_view rest = head;
    const std::string_view requestLine = NextLine(rest);
    // METHOD SP target SP HTTP/x.y
    const std::size_t methodEnd = requestLine.find(' ');
    const std::size_t targetEnd = requestLine.rfind(' ');
    // rfind gives the last space; with only one space it equals methodEnd, so a line without three
    // parts is refused. Example: "GET /a HTTP/1.1" has methodEnd 3 and targetEnd 6, giving target
    // "/a".
    if (methodEnd == std::string_view::npos || methodEnd == 0 || targetEnd <= methodEnd + 1)
        return std::nullopt;
    const std::string_view method = requestLine.substr(0, methodEnd);
    const std::string_view target = requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string_view version = requestLine.substr(targetEnd + 1);
    if (!std::all_of(method.begin(), method.end(), IsTokenChar) || !version.starts_with("HTTP/") ||
        target.find(' ') != std::string_view::npos)
        return std::nullopt;

    std::string location = "https://";
    std::optional<std::string_view> name;
    std::string_view port;
    // Headers run to the first empty line or the end of the head; only the first Host header is
    // looked at, even when HostAndPort rejects it.
    for (std::string_view line = NextLine(rest); !line.empty(); line = NextLine(rest)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameText(Trim(line.substr(0, colon)), "Host")) {
            name = HostAndPort(Trim(line.substr(colon + 1)), port);
            break;
        }
    }
    location += name ? std::string(*name) : std::string(serverAddress);
    location += ':';
    location += name && !port.empty() ? std::string(port) : std::to_string(serverPort);
    location += DocumentOf(target);
    return "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace lumarind
