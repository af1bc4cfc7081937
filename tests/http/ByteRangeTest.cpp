#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "http/ByteRange.h"

namespace lumarind {
namespace {

using Kind = ByteRangeRequest::Kind;

TEST(ByteRangeTest, ReadsOneRangeAgainstTheSize)
{
    struct Case {
        std::string_view header;
        std::int64_t size;
        Kind kind;
        std::int64_t first;
        std::int64_t length;
    };
    const Case cases[] = {
        {"bytes=100-199", 1000, Kind::Part, 100, 100},
        {"BYTES = 100 - 199 ", 1000, Kind::Part, 100, 100},
        {"bytes=990-2000", 1000, Kind::Part, 990, 10},
        {"bytes=999-", 1000, Kind::Part, 999, 1},
        {"bytes=0-", 1000, Kind::Part, 0, 1000},
        {"bytes=-1", 1000, Kind::Part, 999, 1},
        {"bytes=-5000", 1000, Kind::Part, 0, 1000},
        {"bytes=0-99999999999999999999999", 1000, Kind::Part, 0, 1000},
        // Beyond the end, or nothing at all: unsatisfiable.
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-0", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=-10", 0, Kind::Unsatisfiable, 0, 0},
        // Not one readable range of bytes: the whole body.
        {"", 1000, Kind::Whole, 0, 0},
        {"bytes=5-4", 1000, Kind::Whole, 0, 0},
        {"bytes=0-1,5-6", 1000, Kind::Whole, 0, 0},
        {"bytes=-", 1000, Kind::Whole, 0, 0},
        {"bytes=+1-2", 1000, Kind::Whole, 0, 0},
        {"bytes=1-2x", 1000, Kind::Whole, 0, 0},
        {"bytes 1-2", 1000, Kind::Whole, 0, 0},
        {"items=1-2", 1000, Kind::Whole, 0, 0},
        {"bytesx=1-2", 1000, Kind::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        const ByteRangeRequest got = ParseByteRange(c.header, c.size);
        EXPECT_EQ(got.kind, c.kind) << '"' << c.header << '"';
        if (c.kind == Kind::Part) {
            EXPECT_EQ(got.first, c.first) << '"' << c.header << '"';
            EXPECT_EQ(got.length, c.length) << '"' << c.header << '"';
        }
    }
}

TEST(ByteRangeTest, NamesThePartOrTheSizeInContentRange)
{
    EXPECT_EQ(ContentRangeValue(ParseByteRange("bytes=100-199", 5000), 5000), "bytes 100-199/5000");
    EXPECT_EQ(ContentRangeValue(ParseByteRange("bytes=-1", 5000), 5000), "bytes 4999-4999/5000");
    EXPECT_EQ(ContentRangeValue(ParseByteRange("bytes=6000-", 5000), 5000), "bytes */5000");
}

}  // namespace
}  // namespace lumarind
