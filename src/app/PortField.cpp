#include "app/PortField.h"

#include "app/AppTexts.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TcpConstants.h"
#include "base/TextUtil.h"

namespace lumarind {

namespace {
constexpr char kBackspace = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool PortKeyAccepted(char key)
{
    return isDigit(key) || key == kBackspace;
}

std::string PortDigitsOnly(std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (isDigit(c))
            digits += c;
    return digits;
}

std::string PortTextAfterChange(std::string_view text, std::string_view before)
{
    std::string digits = PortDigitsOnly(text);
    return digits.empty() || PortNumber(digits) ? digits : std::string(before);
}

std::optional<int> PortNumber(std::string_view text)
{
    if (Trim(text).empty())
        return kDefaultPort;
    int port = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        port = port * 10 + (c - '0');
        if (port > kHighestPort)
            return std::nullopt;  // also before a long run of digits overflows
    }
    return port;
}

std::string PortTextOnExit(std::string_view text)
{
    return Trim(text).empty() ? std::string(kDefaultPortText) : std::string(text);
}

std::string PortSettingOf(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (isDigit(c))
            digits += c;
        else if (c == kBackspace && !digits.empty())
            digits.pop_back();
    }
    return PortTextOnExit(digits);
}

std::optional<std::string> PrivilegedPortText(const std::exception& error, int port)
{
    const auto* socketError = dynamic_cast<const ELmSocketError*>(&error);
    if (!socketError || socketError->SocketErrorCode() != kWsaAccessDenied || port <= 0 ||
        port >= kFirstUnprivilegedPort)
        return std::nullopt;
    return Format(app_texts::kPrivilegedPort, {port, kFirstUnprivilegedPort, kFirstUnprivilegedPort, kDefaultPort});
}

}  // namespace lumarind
