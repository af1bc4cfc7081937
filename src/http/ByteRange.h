#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumarind {

// What a client's Range header asks of a body of known size. Only one range
// of bytes is served; anything else (no header, another unit, a list of
// ranges, a malformed value) asks for the whole body, which a server may
// always send instead.
struct ByteRangeRequest {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::int64_t first = 0;   // for a part: its first byte
    std::int64_t length = 0;  // for a part: its length, at least 1
};

ByteRangeRequest ParseByteRange(std::string_view header, std::int64_t size);

// "bytes 100-199/5000" for a part, "bytes */5000" for an unsatisfiable range.
std::string ContentRangeValue(const ByteRangeRequest& range, std::int64_t size);

}  // namespace lumarind
