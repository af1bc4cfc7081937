#include "http/BasicAuth.h"

#include <cstdint>
#include <string>
#include <utility>

#include "http/HttpConstants.h"
#include "http/HttpText.h"
#include "base/ELmException.h"

namespace lumarind {

namespace {

constexpr std::size_t kGroupChars = 4;
constexpr char kPad = '=';

std::uint32_t digitOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;  // outside the alphabet: counts as "A"
}

}  // namespace

std::string DecodeBase64(std::string_view text)
{
    if (text.size() % kGroupChars != 0)
        throw ELmException(std::string(kErrUnevenSizeInDecodeToStream));

    std::string out;
    out.reserve(text.size() / kGroupChars * 3);
    for (std::size_t at = 0; at < text.size(); at += kGroupChars) {
        std::uint32_t bits = 0;
        std::size_t digits = 0;
        while (digits < kGroupChars && text[at + digits] != kPad)
            bits = (bits << 6) | digitOf(text[at + digits++]);
        // n digits carry 6n bits, of which the whole bytes (n - 1 of them) count.
        bits <<= 6 * (kGroupChars - digits);
        for (std::size_t byte = 0; byte + 1 < digits; ++byte)
            out += static_cast<char>((bits >> (16 - 8 * byte)) & 0xFF);
        if (digits < kGroupChars)
            break;
    }
    return out;
}

BasicCredentials DecodeBasicCredentials(std::string_view encoded)
{
    std::string text = DecodeBase64(encoded);
    BasicCredentials credentials;
    credentials.userName = CutToken(text, ":");
    credentials.password = std::move(text);
    return credentials;
}

}  // namespace lumarind
