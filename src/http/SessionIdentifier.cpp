#include "http/SessionIdentifier.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "http/HttpConstants.h"

namespace lumarind {

namespace {

void fillRandom(unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string NewSessionIdentifier()
{
    constexpr std::size_t alphabetSize = kSessionIdAlphabet.size();
    // Bytes at or above the largest multiple of the alphabet's size are drawn
    // again, so every character is equally likely.
    constexpr unsigned limit = 256 / alphabetSize * alphabetSize;
    std::string id;
    std::array<unsigned char, 32> bytes{};
    while (id.size() < kSessionIdLength) {
        fillRandom(bytes.data(), bytes.size());
        for (const unsigned char byte : bytes)
            if (byte < limit && id.size() < kSessionIdLength)
                id += kSessionIdAlphabet[byte % alphabetSize];
    }
    return id;
}

}  // namespace lumarind
