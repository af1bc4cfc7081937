#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/HttpText.h"
#include "http/TLmHTTPRequestInfo.h"
#include "http/TLmServerCookies.h"

namespace lumarind {
namespace {

using NameValue = std::pair<std::string, std::string>;

TEST(CutTokenTest, SplitsAtFirstOccurrenceOrTakesAll)
{
    struct Case {
        std::string text;
        std::string delimiter;
        std::string head;
        std::string rest;
    };
    const Case cases[] = {
        {"GET /x", " ", "GET", "/x"},
        {"abc", "?", "abc", ""},
        {"a b c", " ", "a", "b c"},
        {"k=v=w", "=", "k", "v=w"},
        {";x", ";", "", "x"},
        {"x;", ";", "x", ""},
        {"aXbxc", "x", "aXb", "c"},  // case-sensitive
        {"a::b::c", "::", "a", "b::c"},
        {"", ";", "", ""},
        {"abc", "", "abc", ""},  // an empty delimiter never occurs
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(CutToken(text, c.delimiter), c.head) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(CookieTest, ParseTextSplitsAtTheFirstEquals)
{
    const std::pair<std::string, NameValue> cases[] = {
        {"a=1", {"a", "1"}},
        {"k=v=w", {"k", "v=w"}},
        {"k=", {"k", ""}},
        {"=v", {"", "v"}},
        {"novalue", {"", ""}},
        {" a = 1 ", {" a ", " 1 "}},
    };
    for (const auto& [text, expected] : cases) {
        TLmCookieRFC2109 cookie;
        cookie.ParseText(text);
        EXPECT_EQ(NameValue(cookie.CookieName, cookie.Value), expected) << text;
        EXPECT_EQ(cookie.CookieText, text);
    }
}

TEST(CookieTest, ParseTextResetsAttributesUnlessTheTextIsUnchanged)
{
    TLmCookieRFC2109 cookie;
    cookie.ParseText("a=1");
    cookie.Path = "/";
    cookie.Domain = "d";
    cookie.Expires = "e";
    cookie.Secure = true;
    cookie.MaxAge = 60;
    cookie.Version = "1";
    cookie.Comment = "c";

    cookie.ParseText("a=1");  // same text: nothing happens
    EXPECT_EQ(cookie.Path, "/");
    EXPECT_EQ(cookie.MaxAge, 60);

    cookie.ParseText("b=2");
    EXPECT_EQ(NameValue(cookie.CookieName, cookie.Value), NameValue("b", "2"));
    EXPECT_EQ(cookie.Path, "");
    EXPECT_EQ(cookie.Domain, "");
    EXPECT_EQ(cookie.Expires, "");
    EXPECT_FALSE(cookie.Secure);
    EXPECT_EQ(cookie.MaxAge, -1);
    EXPECT_EQ(cookie.Version, "");
    EXPECT_EQ(cookie.Comment, "");
}

TEST(CookieTest, ServerTextListsSetPartsInFixedOrder)
{
    struct Case {
        const char* label;
        void (*fill)(TLmServerCookie&);
        const char* expected;
    };
    const Case cases[] = {
        {"session cookie",
         [](TLmServerCookie& c) {
             c.CookieName = "IDHTTPSESSIONID";
             c.Value = "abc";
             c.Path = "/";
         },
         "IDHTTPSESSIONID=abc; path=/"},
        {"every part",
         [](TLmServerCookie& c) {
             c.CookieName = "n";
             c.Value = "v";
             c.Version = "1";
             c.Comment = "hi";
             c.Secure = true;
             c.Domain = "example.org";
             c.Expires = "Sun, 06 Nov 1994 08:49:37 GMT";
             c.Path = "/p";
         },
         "n=v; path=/p; expires=Sun, 06 Nov 1994 08:49:37 GMT; domain=example.org; secure; comment=hi; version=1"},
        {"empty value leaves out the name",
         [](TLmServerCookie& c) {
             c.CookieName = "n";
             c.Path = "/";
             c.Secure = true;
         },
         "path=/; secure"},
        {"secure alone", [](TLmServerCookie& c) { c.Secure = true; }, "secure"},
        {"nothing set", [](TLmServerCookie&) {}, ""},
    };
    for (const auto& c : cases) {
        TLmServerCookie cookie;
        c.fill(cookie);
        EXPECT_EQ(cookie.ServerText(), c.expected) << c.label;
    }
}

TEST(CookieTest, CollectionAddsInOrderAndFindsByNameFromAnIndex)
{
    TLmServerCookies cookies;
    cookies.AddFromText("a=1");
    TLmServerCookie& sent = cookies.AddServerCookie();
    EXPECT_EQ(sent.MaxAge, -1);
    EXPECT_EQ(sent.CookieName, "");
    sent.CookieName = "A";
    cookies.AddFromText("novalue");
    cookies.AddFromText("b=2");

    ASSERT_EQ(cookies.size(), 4u);
    EXPECT_EQ(cookies[3].Value, "2");
    EXPECT_EQ(cookies.FindCookie("a"), 0);
    EXPECT_EQ(cookies.FindCookie("a", 1), 1);
    EXPECT_EQ(cookies.FindCookie("a", 2), -1);
    EXPECT_EQ(cookies.FindCookie("B", -5), 3);
    EXPECT_EQ(cookies.FindCookie("b", 4), -1);
    EXPECT_EQ(cookies.FindCookie("missing"), -1);
    // The piece without "=" has an empty name, which no look-up by name finds.
    EXPECT_EQ(cookies.FindCookie("novalue"), -1);
}

TEST(CookieTest, ReadRequestCookiesMakesOneCookiePerPairInOrderSent)
{
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        std::vector<NameValue> expected;
    };
    const Case cases[] = {
        {"two pairs on one line",
         {"Cookie: a=1; IDHTTPSESSIONID=xyz"},
         {{"a", "1"}, {"IDHTTPSESSIONID", "xyz"}}},
        {"two lines in line order, other headers between",
         {"cookie: b=2", "Host: h", "COOKIE: c=3;d=4"},
         {{"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"value with '='", {"Cookie: k=v=w"}, {{"k", "v=w"}}},
        {"trailing ';' and blanks", {"Cookie:  a=1 ;  "}, {{"a", "1 "}}},
        {"empty piece", {"Cookie: a=1; ; b=2"}, {{"a", "1"}, {"", ""}, {"b", "2"}}},
        {"continued cookie line", {"Cookie: a=1;", " b=2"}, {{"a", "1"}, {"b", "2"}}},
        {"empty cookie line", {"Cookie:"}, {}},
        {"no cookie line", {"Host: h"}, {}},
    };
    for (const auto& c : cases) {
        TLmHTTPRequestInfo request;
        for (const auto& line : c.lines)
            request.HeaderLines.add(line);
        request.ReadRequestCookies();
        std::vector<NameValue> got;
        for (std::size_t i = 0; i < request.Cookies.size(); ++i)
            got.emplace_back(request.Cookies[i].CookieName, request.Cookies[i].Value);
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

}  // namespace
}  // namespace lumarind
