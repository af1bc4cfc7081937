#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "FakeIOHandler.h"
#include "TempDir.h"
#include "http/ELmHTTPServerError.h"
#include "http/HttpDate.h"
#include "http/TLmHTTPResponseInfo.h"
#include "tcp/TLmTCPConnection.h"
#include "base/UniqueFd.h"

namespace lumarind {
namespace {

class ResponseWriting : public testing::Test {
protected:
    ResponseWriting()
    {
        auto handler = std::make_unique<test::FakeIOHandler>();
        wire = handler.get();
        wire->OpenHandler();
        connection.SetIOHandler(std::move(handler));
        response.SetCloseAfterResponse(true);
    }

    TLmTCPConnection connection;
    test::FakeIOHandler* wire = nullptr;
    TLmHTTPResponseInfo response{&connection};
};

TEST_F(ResponseWriting, ContentTextGoesOutWithTheFixedHeaderOrder)
{
    response.ContentText = "0123456789";
    response.SendContent();
    EXPECT_EQ(wire->SentText(),
              "HTTP/1.1 200 OK\r\n"
              "Connection: close\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 10\r\n"
              "Server: Lumarind/1.00\r\n"
              "\r\n"
              "0123456789");
    EXPECT_EQ(wire->Sent.size(), 2u) << "the header leaves in one piece";
    EXPECT_TRUE(response.ContentText.empty());
}

TEST_F(ResponseWriting, ARealmMakesTheChallenge)
{
    response.ContentText = std::string(50, 'x');
    response.Realm = "Vellisto Server";
    response.SendContent();
    EXPECT_EQ(wire->SentText(),
              "HTTP/1.1 401 Unauthorized\r\n"
              "Connection: close\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 50\r\n"
              "Server: Lumarind/1.00\r\n"
              "WWW-Authenticate: Basic realm=\"Vellisto Server\"\r\n"
              "\r\n" +
                  std::string(50, 'x'));
}

TEST_F(ResponseWriting, AChallengeWithoutContentGetsTheDefaultBody)
{
    response.Realm = "R";
    response.SendHeader();
    response.SendContent();
    EXPECT_EQ(wire->SentText(),
              "HTTP/1.1 401 Unauthorized\r\n"
              "Connection: close\r\n"
              "Content-Type: text/html\r\n"
              "Server: Lumarind/1.00\r\n"
              "WWW-Authenticate: Basic realm=\"R\"\r\n"
              "\r\n"
              "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
}

TEST_F(ResponseWriting, NotFoundClosesWhateverKeepAliveSaid)
{
    response.SetCloseAfterResponse(false);
    response.SetStatusCode(404);
    response.SendHeader();
    EXPECT_EQ(wire->SentText().substr(0, 46), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nCon");
}

TEST_F(ResponseWriting, CookiesComeLastAndEveryOtherFieldInItsPlace)
{
    auto& cookie = response.Cookies.AddServerCookie();
    cookie.CookieName = "IDHTTPSESSIONID";
    cookie.Value = "abcdefghijklmno";
    cookie.Path = "/";
    response.ContentType = "image/jpeg";
    response.ContentEncoding = "gzip";
    response.CacheControl = "no-cache";
    response.Location = "/there";
    response.Date = ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT");
    response.SetContentLength(3);
    response.SendHeader();
    EXPECT_EQ(wire->SentText(),
              "HTTP/1.1 200 OK\r\n"
              "Connection: close\r\n"
              "Content-Encoding: gzip\r\n"
              "Content-Type: image/jpeg\r\n"
              "Content-Length: 3\r\n"
              "Cache-control: no-cache\r\n"
              "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Server: Lumarind/1.00\r\n"
              "Location: /there\r\n"
              "Set-Cookie: IDHTTPSESSIONID=abcdefghijklmno; path=/\r\n"
              "\r\n");
}

TEST_F(ResponseWriting, AStreamIsSentWholeAndReleased)
{
    auto stream = std::make_unique<std::istringstream>("stream body");
    stream->get();  // sent from the start whatever was read before
    response.SetContentStream(std::move(stream));
    response.SendContent();
    EXPECT_EQ(wire->SentText().substr(wire->SentText().find("Content-Length")), "Content-Length: 11\r\n"
                                                                                  "Server: Lumarind/1.00\r\n"
                                                                                  "\r\n"
                                                                                  "stream body");
    EXPECT_EQ(response.ContentStream(), nullptr);
}

TEST_F(ResponseWriting, TheHeaderGoesOnlyOnce)
{
    response.SendHeader();
    EXPECT_THROW(response.SendHeader(), ELmHTTPHeaderAlreadyWritten);
    try {
        response.SendHeader();
    } catch (const ELmHTTPServerError& error) {
        EXPECT_STREQ(error.what(), "Header has already been written.");
    }
}

TEST_F(ResponseWriting, OnlyAHeaderWithFileBytesBehindItWaitsForThem)
{
    test::TempDir dir;
    for (const std::string& body : {std::string("picture bytes"), std::string()}) {
        SCOPED_TRACE("a file of " + std::to_string(body.size()) + " bytes");
        test::WriteFile(dir / "f", body);
        const UniqueFd file(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        auto handler = std::make_unique<test::FakeIOHandler>();
        test::FakeIOHandler& fileWire = *handler;
        fileWire.OpenHandler();
        TLmTCPConnection fileConnection;
        fileConnection.SetIOHandler(std::move(handler));
        TLmHTTPResponseInfo fileResponse(&fileConnection);
        fileResponse.SetContentLength(static_cast<std::int64_t>(body.size()));

        EXPECT_EQ(fileResponse.SendHeaderAndFile(file.get(), static_cast<std::int64_t>(body.size())),
                  static_cast<std::int64_t>(body.size()));
        fileConnection.WriteText("later");
        ASSERT_GE(fileWire.Sent.size(), 2u);
        const std::string& header = fileWire.Sent.front();
        EXPECT_TRUE(header.ends_with("\r\n\r\n")) << header;
        EXPECT_EQ(fileWire.SentText(), header + body + "later");
        EXPECT_EQ(fileWire.SentWithMore.front(), !body.empty());
        EXPECT_EQ(std::count(fileWire.SentWithMore.begin() + 1, fileWire.SentWithMore.end(), true), 0);
    }
}

TEST_F(ResponseWriting, AHeaderThatCannotBeSentHoldsNothingBack)
{
    test::TempDir dir;
    test::WriteFile(dir / "f", "bytes");
    const UniqueFd file(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    response.SendHeader();
    EXPECT_THROW(response.SendHeaderAndFile(file.get(), 5), ELmHTTPHeaderAlreadyWritten);
    connection.WriteText("later");
    EXPECT_EQ(wire->Sent.back(), "later");
    EXPECT_FALSE(wire->SentWithMore.back());
}

}  // namespace
}  // namespace lumarind
