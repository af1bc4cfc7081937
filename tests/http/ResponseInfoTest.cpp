#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "http/TLmHTTPRequestInfo.h"
#include "http/TLmHTTPResponseInfo.h"

namespace lumarind {
namespace {

TEST(ResponseInfoTest, NewResponseIsAnEmpty200Reply)
{
    const TLmHTTPResponseInfo response(nullptr);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.StatusText, "OK");
    EXPECT_EQ(response.ContentType, "text/html");
    EXPECT_EQ(response.ContentLength(), -1);
    EXPECT_FALSE(response.HasContentLength());
    EXPECT_EQ(response.Server, "Lumarind/1.00");
    EXPECT_TRUE(response.OwnsContentStream());
    EXPECT_EQ(response.ContentStream(), nullptr);
    EXPECT_FALSE(response.CloseAfterResponse());
    EXPECT_EQ(response.Connection, "");
    EXPECT_FALSE(response.HeaderWritten);
    EXPECT_EQ(response.ContentText, "");
    EXPECT_EQ(response.Realm, "");
    EXPECT_EQ(response.Location, "");
    EXPECT_TRUE(response.Cookies.empty());
    EXPECT_TRUE(response.HeaderLines.empty());
    EXPECT_EQ(response.Date, 0);
    EXPECT_EQ(response.Session, nullptr);
}

TEST(ResponseInfoTest, StatusCodeSetsTheTextFromTheTable)
{
    const std::pair<int, const char*> cases[] = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Moved Temporarily"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method not allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Request Entity To Long"},
        {414, "Request-URI Too Long. 256 Chars max"},
        {415, "Unsupported Media Type"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway timeout"},
        {505, "HTTP version not supported"},
        {101, "Unknown Response Code"},
        {207, "Unknown Response Code"},
        {300, "Unknown Response Code"},
        {402, "Unknown Response Code"},
        {416, "Unknown Response Code"},
        {418, "Unknown Response Code"},
        {0, "Unknown Response Code"},
        {-200, "Unknown Response Code"},
    };
    TLmHTTPResponseInfo response(nullptr);
    for (const auto& [code, text] : cases) {
        response.SetStatusCode(code);
        EXPECT_EQ(response.StatusCode(), code);
        EXPECT_EQ(response.StatusText, text) << code;
    }
}

TEST(ResponseInfoTest, OnlyStatus404ForcesTheConnectionClosed)
{
    TLmHTTPResponseInfo response(nullptr);
    response.SetCloseAfterResponse(false);
    EXPECT_EQ(response.Connection, "keep-alive");

    for (int code : {403, 500, 401, 200}) {
        response.SetStatusCode(code);
        EXPECT_FALSE(response.CloseAfterResponse()) << code;
        EXPECT_EQ(response.Connection, "keep-alive") << code;
    }

    response.SetStatusCode(404);
    EXPECT_EQ(response.StatusText, "Not Found");
    EXPECT_TRUE(response.CloseAfterResponse());
    EXPECT_EQ(response.Connection, "close");

    // A later status does not reopen it.
    response.SetStatusCode(200);
    EXPECT_TRUE(response.CloseAfterResponse());
}

TEST(ResponseInfoTest, CloseAfterResponseSetsConnection)
{
    TLmHTTPResponseInfo response(nullptr);
    response.SetCloseAfterResponse(true);
    EXPECT_TRUE(response.CloseAfterResponse());
    EXPECT_EQ(response.Connection, "close");
    response.SetCloseAfterResponse(false);
    EXPECT_FALSE(response.CloseAfterResponse());
    EXPECT_EQ(response.Connection, "keep-alive");
}

TEST(ResponseInfoTest, ContentLengthSetsHasContentLengthOnBothRecords)
{
    const std::pair<int, bool> cases[] = {{0, true}, {10, true}, {-1, false}, {2147483647, true}, {-2, false}};
    TLmHTTPResponseInfo response(nullptr);
    TLmHTTPRequestInfo request;
    for (TLmEntityHeaderInfo* record : {static_cast<TLmEntityHeaderInfo*>(&response),
                                        static_cast<TLmEntityHeaderInfo*>(&request)}) {
        for (const auto& [length, has] : cases) {
            record->SetContentLength(length);
            EXPECT_EQ(record->ContentLength(), length);
            EXPECT_EQ(record->HasContentLength(), has) << length;
        }
    }
}

// A stream that reports its own destruction.
class TrackedStream : public std::istringstream {
public:
    TrackedStream(std::string text, bool& destroyed) : std::istringstream(std::move(text)), destroyed_(destroyed) {}
    ~TrackedStream() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

TEST(ResponseInfoTest, OwnedContentStreamIsFreedOnReleaseReplacementAndDestruction)
{
    bool firstGone = false;
    bool secondGone = false;
    bool thirdGone = false;
    {
        TLmHTTPResponseInfo response(nullptr);
        auto first = std::make_unique<TrackedStream>("body", firstGone);
        std::istream* firstRaw = first.get();
        response.SetContentStream(std::move(first));
        EXPECT_EQ(response.ContentStream(), firstRaw);
        EXPECT_TRUE(response.OwnsContentStream());

        response.ReleaseContentStream();
        EXPECT_TRUE(firstGone);
        EXPECT_EQ(response.ContentStream(), nullptr);

        response.SetContentStream(std::make_unique<TrackedStream>("2", secondGone));
        response.SetContentStream(std::make_unique<TrackedStream>("3", thirdGone));
        EXPECT_TRUE(secondGone);
        EXPECT_FALSE(thirdGone);
    }
    EXPECT_TRUE(thirdGone);
}

TEST(ResponseInfoTest, LentContentStreamOutlivesReleaseAndTheResponse)
{
    bool gone = false;
    TrackedStream lent("lent body", gone);
    {
        TLmHTTPResponseInfo response(nullptr);
        response.SetContentStream(lent);
        EXPECT_FALSE(response.OwnsContentStream());
        EXPECT_EQ(response.ContentStream(), &lent);

        response.ReleaseContentStream();
        EXPECT_EQ(response.ContentStream(), nullptr);
        EXPECT_FALSE(gone);

        response.SetContentStream(lent);  // still held when the response goes
    }
    EXPECT_FALSE(gone);
    std::string word;
    lent >> word;
    EXPECT_EQ(word, "lent");

    // Handing a stream over after lending one makes the response own again.
    TLmHTTPResponseInfo response(nullptr);
    response.SetContentStream(lent);
    bool ownedGone = false;
    response.SetContentStream(std::make_unique<TrackedStream>("x", ownedGone));
    EXPECT_TRUE(response.OwnsContentStream());
    EXPECT_FALSE(gone);
    response.ReleaseContentStream();
    EXPECT_TRUE(ownedGone);
}

}  // namespace
}  // namespace lumarind
