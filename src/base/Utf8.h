#pragma once

#include <cstddef>
#include <string_view>

namespace lumarind {

// The character at the start of `text` when it begins with valid UTF-8: one
// ASCII byte, or two to four bytes neither overlong, nor a surrogate, nor
// beyond U+10FFFF. Length 0 when it does not (or `text` is empty).
struct Utf8Sequence {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

Utf8Sequence DecodeUtf8(std::string_view text);

}  // namespace lumarind
