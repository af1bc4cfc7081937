#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/TLmHeaderList.h"

namespace lumarind {
namespace {

TLmHeaderList listOf(const std::vector<std::string>& lines)
{
    TLmHeaderList list;
    for (const auto& line : lines)
        list.add(line);
    return list;
}

std::vector<std::string> linesOf(const TLmHeaderList& list)
{
    return {list.begin(), list.end()};
}

struct ValueCase {
    const char* label;
    std::vector<std::string> lines;
    const char* name;
    const char* expected;
};

TEST(HeaderListTest, ValueOfFindsFirstLineByNameJoinsContinuationsAndTrims)
{
    const ValueCase cases[] = {
        {"first of two wins, any case", {"Host: a", "host: b"}, "HOST", "a"},
        {"TAB continuation", {"X-Long: one", "\ttwo"}, "x-long", "one two"},
        {"blank continuation, several", {"X-Long: one  ", "   two ", "\t three"}, "X-Long", "one two three"},
        {"continuation ends at next header", {"A: 1", " 2", "B: 3", " 4"}, "A", "1 2"},
        {"continuation of an empty value", {"A:", " 2", " 3"}, "A", "2 3"},
        {"value keeps its own colons", {"Host: example.org:8080"}, "host", "example.org:8080"},
        {"controls trimmed at both ends", {"A: \x01\t v \r"}, "A", "v"},
        {"no colon: never found", {"Host a"}, "Host a", ""},
        {"no colon: not found by empty name", {"junk"}, "", ""},
        {"name is exactly the text before the colon", {"Host : a"}, "Host", ""},
        {"missing name", {"Host: a"}, "Accept", ""},
        {"empty list", {}, "Host", ""},
    };
    for (const auto& c : cases) {
        const TLmHeaderList list = listOf(c.lines);
        EXPECT_EQ(list.ValueOf(c.name), c.expected) << c.label;
    }
}

TEST(HeaderListTest, FindLineAndValuesOfFollowListOrder)
{
    const TLmHeaderList list = listOf({"Host: a", "Cookie: x=1", "host: b", "\tc", "HOST:d"});
    EXPECT_EQ(list.FindLine("hOsT"), 0);
    EXPECT_EQ(list.FindLine("cookie"), 1);
    EXPECT_EQ(list.FindLine("Accept"), -1);

    std::vector<std::string> values{"kept"};
    list.ValuesOf("host", values);
    EXPECT_EQ(values, (std::vector<std::string>{"kept", "a", "b c", "d"}));
}

TEST(HeaderListTest, StoreValueReplacesInPlaceAppendsNewAndDeletesOnEmpty)
{
    TLmHeaderList list = listOf({"Server: x", "content-type: text/plain", "Content-Length: 3"});

    list.StoreValue("Content-Type", "image/jpeg");
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"Server: x", "Content-Type: image/jpeg", "Content-Length: 3"}));

    list.StoreValue("Location", "/a");
    EXPECT_EQ(list[3], "Location: /a");

    list.StoreValue("CONTENT-TYPE", "");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"Server: x", "Content-Length: 3", "Location: /a"}));

    list.StoreValue("Pragma", "");  // nothing to delete
    EXPECT_EQ(list.size(), 3u);
}

TEST(HeaderListTest, StoreValueOnlyTouchesTheFirstLineOfAName)
{
    TLmHeaderList list = listOf({"Set-Cookie: a=1", "Set-Cookie: b=2"});
    list.StoreValue("set-cookie", "c=3");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"set-cookie: c=3", "Set-Cookie: b=2"}));
    list.StoreValue("Set-Cookie", "");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"Set-Cookie: b=2"}));
}

TEST(HeaderListTest, StoredValueStaysOnOneLine)
{
    TLmHeaderList list;
    list.StoreValue("Location", "/a\r\nSet-Cookie: evil=1\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "Location: /a  Set-Cookie: evil=1 ");
    EXPECT_EQ(list.FindLine("Set-Cookie"), -1);
}

}  // namespace
}  // namespace lumarind
