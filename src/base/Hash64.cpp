#include "base/Hash64.h"

namespace lumarind {

std::string Hash64::Hex() const
{
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    std::uint64_t value = value_;
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4)
        *digit = kDigits[value & 0xF];
    return text;
}

}  // namespace lumarind
