#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/HttpDate.h"
#include "http/NameValueList.h"
#include "http/TLmHTTPRequestInfo.h"

namespace lumarind {
namespace {

void setLines(TLmHTTPRequestInfo& request, const std::vector<std::string>& lines)
{
    request.HeaderLines.clear();
    for (const auto& line : lines)
        request.HeaderLines.add(line);
}

TEST(RequestInfoTest, NewRequestHasNoLengthNoBodyAndNoSession)
{
    const TLmHTTPRequestInfo request;
    EXPECT_EQ(request.ContentLength(), -1);
    EXPECT_FALSE(request.HasContentLength());
    EXPECT_EQ(request.ContentRangeStart, 0u);
    EXPECT_EQ(request.ContentRangeEnd, 0u);
    EXPECT_EQ(request.Date, 0);
    EXPECT_EQ(request.Expires, 0);
    EXPECT_EQ(request.LastModified, 0);
    EXPECT_TRUE(request.Cookies.empty());
    EXPECT_TRUE(request.Params.empty());
    EXPECT_EQ(request.PostStream, nullptr);
    EXPECT_EQ(request.Session, nullptr);
    EXPECT_FALSE(request.HasAuthorization);
    EXPECT_EQ(request.Document, "");
    EXPECT_EQ(request.Command, "");
    EXPECT_EQ(request.AuthUserName, "");
    EXPECT_EQ(request.AuthPassword, "");
}

TEST(RequestInfoTest, ContentLengthIsATrimmedDecimalOrMinusOne)
{
    struct Case {
        std::optional<std::string> line;
        std::int64_t length;
    };
    const Case cases[] = {
        {std::nullopt, -1},
        {"Content-Length: 12", 12},
        {"content-length:  12 \t", 12},
        {"Content-Length: 0", 0},
        {"Content-Length: 2147483647", 2147483647},
        {"Content-Length: 2147483648", 2147483648},
        {"Content-Length: 99999999999999999999", -1},
        {"Content-Length: abc", -1},
        {"Content-Length: 12abc", -1},
        {"Content-Length: 1 2", -1},
        {"Content-Length: -5", -1},
        {"Content-Length:", -1},
    };
    for (const auto& c : cases) {
        TLmHTTPRequestInfo request;
        request.SetContentLength(99);  // parsing must overwrite it
        setLines(request, {"Host: h"});
        if (c.line)
            request.HeaderLines.add(*c.line);
        request.ParseHeaderLines();
        const std::string label = c.line.value_or("(none)");
        EXPECT_EQ(request.ContentLength(), c.length) << label;
        EXPECT_EQ(request.HasContentLength(), c.length >= 0) << label;
    }
}

TEST(RequestInfoTest, ParseHeaderLinesFillsEachFieldFromItsFirstLine)
{
    TLmHTTPRequestInfo request;
    setLines(request, {
                          "accept: text/html,",
                          "\timage/jpeg",
                          "Accept: ignored",
                          "Accept-Charset: utf-8",
                          "Accept-Encoding: gzip",
                          "Accept-Language: de",
                          "HOST: example.org:8080",
                          "From: me@example.org",
                          "Referer: http://example.org/",
                          "User-Agent: test agent",
                          "Connection: Keep-Alive",
                          "Content-Type: application/x-www-form-urlencoded",
                          "Content-Encoding: identity",
                          "Content-Language: en",
                          "Content-Version: 1",
                          "Pragma: no-cache",
                          "Cache-Control: no-store",
                          "Authorization: Basic dXNlcjpwYXNz",
                      });
    request.ParseHeaderLines();
    EXPECT_EQ(request.Accept, "text/html, image/jpeg");
    EXPECT_EQ(request.AcceptCharSet, "utf-8");
    EXPECT_EQ(request.AcceptEncoding, "gzip");
    EXPECT_EQ(request.AcceptLanguage, "de");
    EXPECT_EQ(request.Host, "example.org:8080");
    EXPECT_EQ(request.From, "me@example.org");
    EXPECT_EQ(request.Referer, "http://example.org/");
    EXPECT_EQ(request.UserAgent, "test agent");
    EXPECT_EQ(request.Connection, "Keep-Alive");
    EXPECT_EQ(request.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(request.ContentEncoding, "identity");
    EXPECT_EQ(request.ContentLanguage, "en");
    EXPECT_EQ(request.ContentVersion, "1");
    EXPECT_EQ(request.Pragma, "no-cache");
    // Never filled from a request.
    EXPECT_EQ(request.CacheControl, "");
    EXPECT_EQ(request.Username, "");
    EXPECT_EQ(request.Password, "");
    EXPECT_FALSE(request.BasicAuthentication);

    // Parsing again without those lines empties every field.
    setLines(request, {"X-Other: 1"});
    request.ParseHeaderLines();
    for (const std::string* field :
         {&request.Accept, &request.AcceptCharSet, &request.AcceptEncoding, &request.AcceptLanguage, &request.Host,
          &request.From, &request.Referer, &request.UserAgent, &request.Connection, &request.ContentType,
          &request.ContentEncoding, &request.ContentLanguage, &request.ContentVersion, &request.Pragma})
        EXPECT_EQ(*field, "");
}

TEST(RequestInfoTest, RangeKeepsTheBoundsOfTheFirstByteRange)
{
    struct Case {
        const char* value;
        unsigned start;
        unsigned end;
    };
    const Case cases[] = {
        {"bytes=100-200", 100, 200},
        {"BYTES=5-", 5, 0},
        {"bytes=-500", 0, 500},
        {"bytes=1-2,4-5", 1, 2},
        {"bytes=x-7", 0, 7},
        {"bytes=4294967295-4294967296", 4294967295u, 0},
        {"bytes 1-2", 0, 0},
        {"items=1-2", 0, 0},
        {"bytes=12", 0, 0},
    };
    for (const auto& c : cases) {
        TLmHTTPRequestInfo request;
        setLines(request, {std::string("Range: ") + c.value});
        request.ParseHeaderLines();
        EXPECT_EQ(request.ContentRangeStart, c.start) << c.value;
        EXPECT_EQ(request.ContentRangeEnd, c.end) << c.value;
    }
}

// 6 Nov 1994 is day 34644 after 30 Dec 1899; 08:49:37 is 31777 s into it.
constexpr double kNov6th1994 = 34644 + 31777.0 / 86400;

TEST(HttpDateTest, ParsesTheThreeClassicFormsAndRejectsOthers)
{
    const std::pair<const char*, double> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6th1994},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6th1994},
        {"Sun Nov  6 08:49:37 1994", kNov6th1994},
        {"sun, 06 NOV 1994 08:49:37 gmt", kNov6th1994},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 25569},
        {"Saturday, 01-Jan-00 00:00:00 GMT", 36526},
        {"Sat, 30 Dec 1899 12:00:00 GMT", 0.5},
        {"Thu, 29 Feb 2024 23:59:59 GMT", 45351 + 86399.0 / 86400},
        {"", 0},
        {"not a date", 0},
        {"Sun, 31 Nov 1994 08:49:37 GMT", 0},
        {"Sun, 257 Nov 1994 08:49:37 GMT", 0},
        {"Sun, 06 Nov 67530 08:49:37 GMT", 0},
        {"Sun, 06 Nov 1994 24:00:00 GMT", 0},
        {"Sun, 06 Nov 1994 08:49 GMT", 0},
        {"Sun, 06 Nov 1994 GMT", 0},
        {"Sun, 06 1994 08:49:37 GMT", 0},
        {"Sun, 06 Nov 1994 08:49:37 GMT 7", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(ParseHTTPDate(text), expected) << text;
}

TEST(HttpDateTest, DateHeadersAreParsedIntoTheRecord)
{
    TLmHTTPRequestInfo request;
    setLines(request, {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Expires: Sunday, 06-Nov-94 08:49:37 GMT",
                       "Last-Modified: Sun Nov  6 08:49:37 1994"});
    request.ParseHeaderLines();
    EXPECT_DOUBLE_EQ(request.Date, kNov6th1994);
    EXPECT_DOUBLE_EQ(request.Expires, kNov6th1994);
    EXPECT_DOUBLE_EQ(request.LastModified, kNov6th1994);
}

TEST(NameValueListTest, ReadsAndWritesByNameWithoutRegardToCase)
{
    NameValueList list;
    list.add("action=close");
    list.add("novalue");
    list.add("x=1=2");
    list.add("Action=second");

    EXPECT_EQ(list.valueOf("ACTION"), "close");
    EXPECT_EQ(list.valueOf("x"), "1=2");
    EXPECT_EQ(list.valueOf("novalue"), "");
    EXPECT_EQ(list.valueOf("missing"), "");
    EXPECT_EQ(list.indexOfName("novalue"), -1);

    list.setValue("X", "3");
    EXPECT_EQ(list[2], "X=3");
    list.setValue("NumViews", "1");
    EXPECT_EQ(list[4], "NumViews=1");
    list.setValue("action", "");
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.valueOf("action"), "second");
    list.setValue("missing", "");
    EXPECT_EQ(list.size(), 4u);
}

}  // namespace
}  // namespace lumarind
