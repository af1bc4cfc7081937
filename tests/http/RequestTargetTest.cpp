#include "http/RequestTarget.h"

#include <gtest/gtest.h>

namespace lumarind {
namespace {

TEST(UrlDecode, BytesFromHexAndNothingFromTheRest)
{
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, std::string>>{
             {"/a%20b/c.jpg", "/a b/c.jpg"},
             {"%41%62", "Ab"},
             {"a+b", "a+b"},
             {"x%00y", "xy"},
             {"x%zzy", "xy"},
             {"x%4zy", "xy"},
             {"%4", "\x04"},
             {"%", ""},
             {"%e2%82%ac", "\xe2\x82\xac"},
             {"%FF", "\xff"},
         })
        EXPECT_EQ(UrlDecode(text), expected) << text;
}

TEST(DecodeParams, OneLinePerPieceWithPlusAsBlank)
{
    NameValueList params;
    DecodeParams("x=1&y=a+b%21", params);
    EXPECT_EQ(std::vector<std::string>(params.begin(), params.end()), (std::vector<std::string>{"x=1", "y=a b!"}));
    EXPECT_EQ(params.valueOf("Y"), "a b!");

    DecodeParams("a=1&&b=%00&", params);
    EXPECT_EQ(std::vector<std::string>(params.begin(), params.end()),
              (std::vector<std::string>{"a=1", "", "b=", ""}));

    DecodeParams("", params);
    EXPECT_TRUE(params.empty());
}

TEST(DocumentOfTarget, DecodesTheWholePathAndCutsTheFragmentAsBefore)
{
    struct Case {
        const char* target;
        const char* document;
        const char* host;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/", "/", ""},
             {"", "", ""},
             {"/a%20b/c.jpg", "/a b/c.jpg", ""},
             {"/x=1%41", "/x=1A", ""},
             {"/x=1%20y.jpg", "/x=1 y.jpg", ""},  // a name holding "=" is not cut there
             {"/trip/a=b/c%20d.jpg", "/trip/a=b/c d.jpg", ""},
             {"/caf%E9.jpg", "/caf\xe9.jpg", ""},
             {"/a%23b.jpg", "/a#b.jpg", ""},  // an encoded "#" is no fragment
             {"/%2e%2e%2fsecret", "/../secret", ""},
             {"/a\\b\\c.jpg", "/a/b/c.jpg", ""},
             {"/d%2Fe/f", "/d/e/f", ""},
             {"/p=1/q%41=2#frag", "/p=1/qA=2", ""},
             {"/x.jpg#frag", "/x.jpg#frag", ""},
             {"http://h:8080/p/q", "/p/q", "h"},
             {"http://user:pw@host.example/a%20b#top", "/a b", "host.example"},
             {"http://h", "/", "h"},
             {"=start", "=start", ""},
             {"http://h/x=1%20y.jpg", "/x=1 y.jpg", "h"},
         })
    {
        const TargetDocument result = DocumentOfTarget(c.target);
        EXPECT_EQ(result.document, c.document) << c.target;
        EXPECT_EQ(result.host, c.host) << c.target;
    }
}

}  // namespace
}  // namespace lumarind
