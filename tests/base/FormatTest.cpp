/*
 * Checks Format from base/TextUtil. %s and %d placeholders are filled in order from a list of text
 * and 64-bit integer arguments, and %% gives a single %. A placeholder with no argument left, or
 * with an unknown letter, stays as written. An argument of the wrong kind throws
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/TextUtil.h"

namespace lumarind {
namespace {

TEST(FormatTest, FillsPlaceholdersInOrderAndKeepsTheRest)
{
    const std::string long_text(300, 'x');
    struct Case {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {Format("plain text", {}), "plain text"},
        {Format("", {}), ""},
        {Format("%s", {"alone"}), "alone"},
        {Format("Command %s %s received from %s:%d", {"GET", "/a b", "127.0.0.1", 8080}),
         "Command GET /a b received from 127.0.0.1:8080"},
        {Format("%d / %d", {std::int64_t{-9223372036854775807 - 1}, std::int64_t{9223372036854775807}}),
         "-9223372036854775808 / 9223372036854775807"},
        {Format("100%% of %s", {"it"}), "100% of it"},
        {Format("%s and %s", {"one"}), "one and %s"},  // no argument left: stays
        {Format("ends in %", {}), "ends in %"},
        {Format("%x %s", {"y"}), "%x y"},  // unknown conversion: stays
        {Format("[%s]", {long_text}), "[" + long_text + "]"},
        {Format("%s", {std::string("with\0nul", 8)}), std::string("with\0nul", 8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, ArgumentOfTheWrongKindIsAnError)
{
    EXPECT_THROW(Format("%d", {"text"}), std::invalid_argument);
    EXPECT_THROW(Format("%s", {7}), std::invalid_argument);
}

}  // namespace
}  // namespace lumarind
