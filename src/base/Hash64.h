#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumarind {

// FNV-1a over 64 bits: names for cache files and entity tags, stable from run
// to run; no defence against anyone who chooses the bytes.
class Hash64 {
public:
    Hash64& Add(std::string_view bytes)
    {
        for (const char c : bytes) {
            value_ ^= static_cast<unsigned char>(c);
            value_ *= 0x100000001B3ULL;
        }
        return *this;
    }
    // A number as its decimal text and a line end, so that numbers in a row
    // never run together.
    Hash64& Add(std::int64_t number) { return Add(std::to_string(number)).Add(std::string_view("\n")); }
    std::uint64_t Value() const { return value_; }
    // 16 lower-case hexadecimal digits.
    std::string Hex() const;

private:
    std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace lumarind
