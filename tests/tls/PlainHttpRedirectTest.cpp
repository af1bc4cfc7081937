#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tls/PlainHttpRedirect.h"

namespace lumarind {
namespace {

std::optional<std::string> LocationFor(const std::string& head)
{
    const std::optional<std::string> answer = RedirectToHttps(head, "192.168.1.5", 8443);
    if (!answer)
        return std::nullopt;
    const std::size_t start = answer->find("\r\nLocation: ") + 12;
    return answer->substr(start, answer->find("\r\n", start) - start);
}

TEST(PlainHttpRedirect, TheAnswerIsAClosing301WithoutBody)
{
    EXPECT_EQ(RedirectToHttps("GET /a.jpg HTTP/1.1\r\nHost: photos.local:8443\r\n\r\n", "10.0.0.1", 8443),
              "HTTP/1.1 301 Moved Permanently\r\nLocation: https://photos.local:8443/a.jpg\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(PlainHttpRedirect, LocationKeepsTheHostsNameAndPortAndTheDocument)
{
    struct Case {
        const char* head;
        const char* location;
    };
    const Case cases[] = {
        {"GET /pics/a.jpg?size=2 HTTP/1.1\r\nHost: photos.local:8443\r\n\r\n",
         "https://photos.local:8443/pics/a.jpg?size=2"},
        // A name without a port: the port the request came in on.
        {"GET / HTTP/1.1\r\nhost:  Photos.Local \r\n\r\n", "https://Photos.Local:8443/"},
        {"HEAD /x HTTP/1.1\nUser-Agent: y\nHost: 127.0.0.1:9000\n\n", "https://127.0.0.1:9000/x"},
        {"GET /x HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n", "https://[::1]:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: [fe80::1]\r\n\r\n", "https://[fe80::1]:8443/x"},
        // No Host, or one nobody should be sent to: the server's own address.
        {"GET /x HTTP/1.0\r\n\r\n", "https://192.168.1.5:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: evil.example/phish?\r\n\r\n", "https://192.168.1.5:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: a b\r\n\r\n", "https://192.168.1.5:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: name:80x\r\n\r\n", "https://192.168.1.5:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: [::1\r\n\r\n", "https://192.168.1.5:8443/x"},
        {"GET /x HTTP/1.1\r\nHost: \r\n\r\n", "https://192.168.1.5:8443/x"},
        // The document of an absolute target; anything else is "/".
        {"GET http://photos.local:8443/y/z.jpg HTTP/1.1\r\n\r\n", "https://192.168.1.5:8443/y/z.jpg"},
        {"GET http://photos.local HTTP/1.1\r\n\r\n", "https://192.168.1.5:8443/"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", "https://192.168.1.5:8443/"},
        // Bytes that are not visible ASCII travel escaped.
        {"GET /\xC3\xA9t\xE9\x7F.jpg HTTP/1.1\r\n\r\n", "https://192.168.1.5:8443/%C3%A9t%E9%7F.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(LocationFor(c.head), c.location);
    }
}

TEST(PlainHttpRedirect, WhatIsNoHttpRequestGetsNoAnswer)
{
    for (const char* head : {"HELLO\r\n\r\n", "GET /\r\n\r\n", "GET / FTP/1.0\r\n\r\n", "get / HTTP/1.1\r\n\r\n",
                             "GET  HTTP/1.1\r\n\r\n", "GET /a b HTTP/1.1\r\n\r\n", " / HTTP/1.1\r\n\r\n"}) {
        SCOPED_TRACE(head);
        EXPECT_EQ(RedirectToHttps(head, "192.168.1.5", 8443), std::nullopt);
    }
}

TEST(PlainHttpRedirect, AHeadIsCompleteAtItsEmptyLine)
{
    EXPECT_TRUE(RequestHeadComplete("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(RequestHeadComplete("GET / HTTP/1.0\n\n"));
    EXPECT_FALSE(RequestHeadComplete("GET / HTTP/1.1\r\nHost: x\r\n"));
    EXPECT_FALSE(RequestHeadComplete(""));
}

}  // namespace
}  // namespace lumarind
