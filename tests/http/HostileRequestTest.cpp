// Requests the engine must answer itself: methods it does not serve, bodies
// it cannot frame or hold, credentials judged before a body is read, and HEAD
// answers that must stay without body.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "EventNotes.h"
#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "http/HttpConstants.h"
#include "http/TLmCustomHTTPServer.h"
#include "base/UniqueFd.h"

namespace lumarind::test {
namespace {

using namespace std::chrono_literals;

// Well under the engine's time-outs: an answer that comes "at once" arrives
// within it, one that waits for a body or a time-out does not.
constexpr auto kAtOnce = 5s;

std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string EngineAnswer(std::int32_t status)
{
    const std::string text(StatusTextOf(status));
    const std::string page = "<html><head><title>Error</title></head><body><h1>" + text + "</h1></body></html>";
    return "HTTP/1.1 " + std::to_string(status) + " " + text +
           "\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nServer: Lumarind/1.00\r\n\r\n" + page;
}

// The test handler's answer: the body it was given, between brackets.
std::string Served(std::string_view body)
{
    const std::string page = "[" + std::string(body) + "]";
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nServer: Lumarind/1.00\r\n\r\n" + page;
}

std::string HeaderOf(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n\r\n") + 4);
}

class HostileRequestTest : public ::testing::Test {
protected:
    using Answer = std::function<void(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)>;

    HostileRequestTest()
    {
        server.Bindings().Clear();
        AddLoopbackBinding(server);
        server.OnCommandGet = [this](TLmPeerThread&, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
            Note("handler " + request.Document);
            Answer answer;
            {
                const std::lock_guard lock(lock_);
                answer = answer_;
            }
            if (answer)
                answer(request, response);
            else
                response.ContentText = "[" + request.BodyText + "]";
        };
    }
    ~HostileRequestTest() override { server.Shutdown(); }

    void Start()
    {
        server.Bindings()[0].Port = 0;
        server.SetActive(true);
        port = server.Bindings()[0].Port;
    }

    void SetAnswer(Answer answer)
    {
        const std::lock_guard lock(lock_);
        answer_ = std::move(answer);
    }

    void Note(std::string note) { notes_.Note(std::move(note)); }
    std::vector<std::string> TakeNotes() { return notes_.Take(); }
    bool WaitForNote(const std::string& note)
    {
        return WaitUntil([&] { return notes_.Any([&](const std::string& noted) { return noted == note; }); });
    }

    std::string Exchange(std::string_view request)
    {
        RawClient client(port);
        client.Send(request);
        return client.ReadAll(kAtOnce);
    }

    int port = 0;

private:
    std::mutex lock_;
    test::EventNotes notes_;
    Answer answer_;

protected:
    TLmHTTPServer server;  // last: its threads use the members above
};

TEST_F(HostileRequestTest, WhatTheEngineCannotServeIsAnsweredAtOnceAndReachesTheClientOverAnUnreadBody)
{
    struct Case {
        const char* name;
        std::string request;
        std::int32_t status;
    };
    const Case cases[] = {
        {"PUT", "PUT /f HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n", 501},
        {"DELETE", "DELETE /f HTTP/1.1\r\n\r\n", 501},
        {"OPTIONS", "OPTIONS * HTTP/1.1\r\n\r\n", 501},
        {"TRACE", "TRACE / HTTP/1.1\r\n\r\n", 501},
        {"PATCH", "patch /f HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n", 501},
        {"POST without a length", "POST /f HTTP/1.1\r\n\r\n", 411},
        {"negative length", "POST /f HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"length with a sign", "POST /f HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
        {"length not a number", "POST /f HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", 400},
        {"empty length", "POST /f HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"length as a list", "POST /f HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", 400},
        {"overflowing length", "POST /f HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"lengths that differ", "POST /f HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 6\r\n\r\n", 400},
        {"GET with a bad length", "GET /f HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
        {"chunked", "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"chunked beside a length", "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 501},
        {"over the body limit", "POST /f HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", 413},
        {"request line without a blank", "GARBAGE\r\n\r\n", 400},
        {"empty request line", "\r\n\r\n", 400},
        {"request line over the longest", "GET /" + std::string(17000, 'a') + " HTTP/1.1\r\n\r\n", 400},
        {"header line over the longest", "GET / HTTP/1.1\r\nX: " + std::string(17000, 'v') + "\r\n\r\n", 400},
        {"more header lines than allowed", "GET / HTTP/1.1\r\n" + repeated("X: y\r\n", 101) + "\r\n", 400},
    };
    // More than the connection's buffers take in: closing over these unread
    // bytes at once would reset the connection and lose the answer.
    const std::string unreadBody(1 << 20, 'u');
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        client.Send(c.request);
        client.Send(unreadBody);
        EXPECT_EQ(client.ReadAll(kAtOnce), EngineAnswer(c.status));
    }
    EXPECT_TRUE(TakeNotes().empty()) << "no refused request reaches the handler";
}

TEST_F(HostileRequestTest, RequestsWhoseBodyIsFramedGoOnAsBefore)
{
    struct Case {
        const char* name;
        std::string request;
        std::string body;
    };
    const Case cases[] = {
        {"POST of length 0", "POST /f HTTP/1.1\r\nContent-Length: 0\r\n\r\n", ""},
        {"GET without a length", "GET /f HTTP/1.1\r\n\r\n", ""},
        {"HEAD without a length", "HEAD /f HTTP/1.1\r\n\r\n", ""},
        {"the same length twice", "POST /f HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"identity coding", "POST /f HTTP/1.1\r\nTransfer-Encoding: Identity\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"length with blanks around it", "POST /f HTTP/1.1\r\nContent-Length:  3 \r\n\r\nabc", "abc"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = Served(c.body);
        // The client keeps its side open: the answer proves nothing more was waited for.
        EXPECT_EQ(Exchange(c.request), c.request.starts_with("HEAD") ? HeaderOf(answer) : answer);
        EXPECT_EQ(TakeNotes(), std::vector<std::string>{"handler /f"});
    }
}

TEST_F(HostileRequestTest, HeadAnswersCarryTheHeaderOfGetAndNoBody)
{
    TempDir dir;
    struct Case {
        const char* name;
        Answer answer;
        std::string extraHeader;
    };
    const Case cases[] = {
        {"404 page",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             response.SetStatusCode(kStatusNotFound);
             response.ContentText = "<html>missing</html>";
         },
         ""},
        {"401 with a realm",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             response.ContentText = "refused";
             response.Realm = "R";
         },
         ""},
        {"500 from an exception",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo&) { throw std::runtime_error("disk on fire"); }, ""},
        {"500 after the header went out",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             response.SetContentLength(0);
             response.SendHeader();
             throw std::runtime_error("late failure");
         },
         ""},
        {"a file sent by the handler",
         [&](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             const UniqueFd file(::open((dir / "f.txt").c_str(), O_RDONLY | O_CLOEXEC));
             response.SetContentLength(9);
             response.SendHeaderAndFile(file.get(), 9);
         },
         ""},
        {"the engine's 400", nullptr, "Content-Length: -1\r\n"},
    };
    WriteFile(dir / "f.txt", "file body");
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAnswer(c.answer);
        const std::string get = Exchange("GET /x HTTP/1.1\r\n" + c.extraHeader + "\r\n");
        const std::string head = Exchange("HEAD /x HTTP/1.1\r\n" + c.extraHeader + "\r\n");
        ASSERT_NE(get.find("\r\n\r\n"), std::string::npos) << get;
        EXPECT_NE(get.find("\r\nContent-Length: "), std::string::npos) << get;
        EXPECT_EQ(head, HeaderOf(get));
    }
}

TEST_F(HostileRequestTest, CheckRequestJudgesABodyBeforeAnyOfItIsRead)
{
    server.OnCheckRequest = [this](TLmPeerThread&, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        Note("check " + request.Document + " user=" + request.AuthUserName + " body=" + request.BodyText);
        if (request.Document != "/refuse")
            return true;
        response.ContentText = "no";
        response.Realm = "R";
        return false;
    };
    Start();
    const std::string credentials = "Authorization: Basic dXNlcjpwYTpzcw==\r\n";  // user:pa:ss

    // Only the header is sent: an answer that comes at all proves the body
    // was never waited for.
    RawClient refused(port);
    refused.Send("POST /refuse HTTP/1.1\r\n" + credentials + "Content-Length: 16777216\r\n\r\n");
    EXPECT_EQ(refused.ReadAll(kAtOnce), "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                        "Content-Length: 2\r\nServer: Lumarind/1.00\r\n"
                                        "WWW-Authenticate: Basic realm=\"R\"\r\n\r\nno");
    EXPECT_EQ(TakeNotes(), std::vector<std::string>{"check /refuse user=user body="});

    EXPECT_EQ(Exchange("POST /accept HTTP/1.1\r\n" + credentials + "Content-Length: 3\r\n\r\nabc"), Served("abc"));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"check /accept user=user body=", "handler /accept"}));

    SCOPED_TRACE("without a body nothing is checked ahead");
    EXPECT_EQ(Exchange("GET /refuse HTTP/1.1\r\n\r\n"), Served(""));
    EXPECT_EQ(Exchange("POST /refuse HTTP/1.1\r\nContent-Length: 0\r\n\r\n"), Served(""));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"handler /refuse", "handler /refuse"}));
}

TEST_F(HostileRequestTest, BodiesInFlightShareOneBudget)
{
    server.MaxBodiesInFlight = 100;
    // Raised once a body has been charged and is about to be read.
    server.OnCreatePostStream = [this](TLmPeerThread&, std::unique_ptr<std::iostream>&) { Note("reading"); };
    Start();
    const auto post = [](std::string_view document, std::size_t length) {
        return "POST " + std::string(document) + " HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };

    RawClient held(port);
    held.Send(post("/held", 60) + std::string(10, 'h'));
    ASSERT_TRUE(WaitForNote("reading"));
    EXPECT_EQ(Exchange(post("/over", 50) + std::string(50, 'o')), EngineAnswer(kStatusServiceUnavailable));
    EXPECT_EQ(Exchange(post("/fits", 40) + std::string(40, 'f')), Served(std::string(40, 'f')));

    // Done with, a body gives its share back.
    held.Send(std::string(50, 'h'));
    EXPECT_EQ(held.ReadAll(kAtOnce), Served(std::string(60, 'h')));
    EXPECT_EQ(Exchange(post("/over", 50) + std::string(50, 'o')), Served(std::string(50, 'o')));
    EXPECT_EQ(Exchange(post("/all", 100) + std::string(100, 'a')), Served(std::string(100, 'a')));
}

TEST_F(HostileRequestTest, AClientThatNeitherClosesNorStopsSendingIsLetGoAfterTheLingerBound)
{
    server.OnDisconnect = [this](TLmPeerThread&) { Note("closed"); };
    Start();
    RawClient client(port);
    client.Send("PUT /f HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
    EXPECT_EQ(client.ReadAll(kAtOnce), EngineAnswer(kStatusNotImplemented));
    const auto answered = std::chrono::steady_clock::now();
    // Keeps sending after the answer, as an upload that ignores it would.
    const auto lingerBound = std::chrono::milliseconds(kLingerMilliseconds);
    bool closed = false;
    try {
        while (!closed && std::chrono::steady_clock::now() - answered < lingerBound + 5s) {
            client.Send(std::string(1000, 'x'));
            std::this_thread::sleep_for(10ms);
            const std::vector<std::string> notes = TakeNotes();
            closed = std::find(notes.begin(), notes.end(), "closed") != notes.end();
        }
    } catch (const std::runtime_error&) {
        closed = true;  // the server's close reset the connection under the send
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - answered, lingerBound + 3s);
}

}  // namespace
}  // namespace lumarind::test
