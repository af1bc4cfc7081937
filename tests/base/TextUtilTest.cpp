#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/TextUtil.h"

namespace lumarind {
namespace {

// Lengths, ports and settings are read with these: anything but a whole
// number in range must be refused, never read in part.
TEST(TextUtilTest, ParsesWholeNumbersInRangeOnly)
{
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> as64;
        std::optional<int> as32;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"+17", 17, 17},
        {"-17", -17, -17},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648LL, -2147483647 - 1},
        {"2147483648", 2147483648LL, std::nullopt},
        {"9223372036854775807", INT64_MAX, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::int64_t value64 = 0;
        const bool ok64 = ParseInt64(c.text, value64);
        EXPECT_EQ(ok64 ? std::optional(value64) : std::nullopt, c.as64) << '"' << c.text << '"';
        int value32 = 0;
        const bool ok32 = ParseInt32(c.text, value32);
        EXPECT_EQ(ok32 ? std::optional(value32) : std::nullopt, c.as32) << '"' << c.text << '"';
    }
}

// Header names and keys compare in ASCII case only; other bytes, such as
// those of UTF-8 letters, must match exactly.
TEST(TextUtilTest, ComparesAndTrimsInAsciiOnly)
{
    EXPECT_TRUE(SameText("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(SameText("Content-Length", "Content-Lengt"));
    EXPECT_FALSE(SameText("\xC3\x84" "b", "\xC3\xA4" "B"));  // Äb and äB
    EXPECT_TRUE(StartsWithText("Basic YWxp", "basic "));
    EXPECT_FALSE(StartsWithText("Bas", "basic "));
    EXPECT_EQ(LowerCase("ÉtÉ.JPG"), "ÉtÉ.jpg");
    EXPECT_EQ(UpperCase("été.jpg"), "éTé.JPG");

    EXPECT_EQ(Trim(" \t\r\n a b \x01\n"), "a b");
    EXPECT_EQ(Trim("\x7F" "a\xC2\xA0"), "\x7F" "a\xC2\xA0");  // DEL and a UTF-8 no-break space are not blanks
    EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace lumarind
