#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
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
#include "http/TLmHTTPSession.h"

namespace lumarind::test {
namespace {

using namespace std::chrono_literals;

// What the handler answers when it leaves the response as it got it.
constexpr std::string_view kEmptyAnswer =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Lumarind/1.00\r\n\r\n";
// What the engine answers to a request line or header it cannot read.
constexpr std::string_view kBadRequestAnswer =
    "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 79\r\n"
    "Server: Lumarind/1.00\r\n\r\n<html><head><title>Error</title></head><body><h1>Bad Request</h1></body></html>";

// What OnCommandGet saw of one request.
struct Seen {
    std::string command;
    std::string document;
    std::string version;
    std::string queryString;
    std::string rawParams;
    std::string bodyText;
    std::vector<std::string> params;
    std::string userName;
    std::string password;
    bool authorizationUnusable = false;
};

using Answer = std::function<void(TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response)>;

std::size_t EntriesOf(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// A server on 127.0.0.1 whose OnCommandGet records each request and answers
// as the test says.
class HTTPServerTest : public ::testing::Test {
protected:
    HTTPServerTest()
    {
        server.Bindings().Clear();
        AddLoopbackBinding(server);
        server.OnCommandGet = [this](TLmPeerThread&, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
            Answer answer;
            {
                const std::lock_guard lock(lock_);
                seen_.push_back(Seen{request.Command, request.Document, request.Version, request.QueryString,
                                     request.RawParams, request.BodyText,
                                     std::vector<std::string>(request.Params.begin(), request.Params.end()),
                                     request.AuthUserName, request.AuthPassword, request.AuthorizationUnusable});
                answer = answer_;
            }
            if (answer)
                answer(request, response);
        };
    }

    // Connection threads call into the server: they must end before its
    // destructors run.
    ~HTTPServerTest() override { server.Shutdown(); }

    // Switches on at a port the system picks. Settings are made before,
    // while the server is off.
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

    // The requests the handler has seen since the last call.
    std::vector<Seen> TakeSeen()
    {
        const std::lock_guard lock(lock_);
        return std::exchange(seen_, {});
    }

    // For requests whose connection may close before the handler has run.
    bool WaitForSeen(std::size_t count)
    {
        return WaitUntil([&] {
            const std::lock_guard lock(lock_);
            return seen_.size() >= count;
        });
    }

    // Events raised on other threads, in the order they came.
    void Note(std::string event) { notes_.Note(std::move(event)); }
    std::vector<std::string> TakeNotes() { return notes_.Take(); }
    bool HasNote(std::string_view prefix)
    {
        return notes_.Any([&](const std::string& note) { return note.starts_with(prefix); });
    }

    // Sends on a fresh connection and reads until the server closes it.
    std::string Exchange(std::string_view request)
    {
        RawClient client(port);
        client.Send(request);
        return client.ReadAll();
    }

    int port = 0;

private:
    std::mutex lock_;
    std::vector<Seen> seen_;
    test::EventNotes notes_;
    Answer answer_;

protected:
    TLmHTTPServer server;  // last: its threads use the members above
};

TEST_F(HTTPServerTest, SplitsTheRequestLineAndDecodesDocumentAndParameters)
{
    struct Case {
        std::string line;
        std::string command, document, version, query;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"get /x HTTP/1.1", "GET", "/x", "HTTP/1.1", "", {}},
        // One blank: what follows it is the version, the target is empty.
        {"GET /", "GET", "", "/", "", {}},
        // A trailing blank: empty version, the former version joins the target.
        {"GET /a HTTP/1.1 ", "GET", "/a HTTP/1.1", "", "", {}},
        {"HEAD /a?x=1&y=a+b%21 HTTP/1.1", "HEAD", "/a", "HTTP/1.1", "x=1&y=a+b%21", {"x=1", "y=a b!"}},
        {"GET /p%00a%zzth%4 HTTP/1.1", "GET", "/path\x04", "HTTP/1.1", "", {}},
        {"GET /q?v=%00x%zzy%4&&w HTTP/1.0", "GET", "/q", "HTTP/1.0", "v=%00x%zzy%4&&w", {"v=xy\x04", "", "w"}},
        {"GET /a%20b/c%2Ejpg HTTP/1.1", "GET", "/a b/c.jpg", "HTTP/1.1", "", {}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Exchange(c.line + "\r\nHost: localhost\r\n\r\n"), kEmptyAnswer);
        const auto seen = TakeSeen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].command, c.command);
        EXPECT_EQ(seen[0].document, c.document);
        EXPECT_EQ(seen[0].version, c.version);
        EXPECT_EQ(seen[0].queryString, c.query);
        EXPECT_EQ(seen[0].rawParams, c.query);
        EXPECT_EQ(seen[0].params, c.params);
    }
}

TEST_F(HTTPServerTest, OtherMethodsReachOnlyOnCommandOtherAndAreAnswered501)
{
    const std::string notImplemented =
        "HTTP/1.1 501 Not Implemented\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 83\r\n"
        "Server: Lumarind/1.00\r\n\r\n"
        "<html><head><title>Error</title></head><body><h1>Not Implemented</h1></body></html>";
    server.OnCommandOther = [this](TLmPeerThread&, const std::string& command, const std::string& data,
                                   const std::string& version) { Note(command + "|" + data + "|" + version); };
    Start();
    EXPECT_EQ(Exchange("OPTIONS * HTTP/1.1\r\nHost: localhost\r\n\r\n"), notImplemented);
    EXPECT_EQ(Exchange("put /file.txt HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello"), notImplemented);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"OPTIONS|*|HTTP/1.1", "PUT|/file.txt|HTTP/1.0"}));
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(HTTPServerTest, ReadsTheBodyByItsLengthAndRefusesAPostWithoutOne)
{
    struct Case {
        const char* name;
        std::string request;
        std::string body, rawParams;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"form body and query",
         "POST /f?q=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\np=1",
         "p=1", "p=1&q=2", {"p=1", "q=2"}},
        {"form type with a charset: only the query is decoded",
         "POST /f?q=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "Content-Length: 3\r\n\r\np=1",
         "p=1", "p=1&q=2", {"q=2"}},
        // The client keeps the connection open: the answer proves nothing was waited for.
        {"Content-Length 0", "POST /f HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "", "", {}},
        // Only a form body is parameters' text.
        {"length counts bytes, the rest is not body",
         "POST /f HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdEXTRA", "abcd", "", {}},
    };
    SetAnswer([](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) { response.ContentText = "done"; });
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(c.request), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                       "Content-Length: 4\r\nServer: Lumarind/1.00\r\n\r\ndone");
        const auto seen = TakeSeen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].bodyText, c.body);
        EXPECT_EQ(seen[0].rawParams, c.rawParams);
        EXPECT_EQ(seen[0].params, c.params);
    }

    // Without a length the body could only end where the client stops
    // sending: refused at once, the handler never sees it.
    RawClient client(port);
    client.Send("POST /f HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2+3");
    EXPECT_TRUE(client.ReadAll().starts_with("HTTP/1.1 411 Length Required\r\nConnection: close\r\n"));
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(HTTPServerTest, BasicCredentialsAreDecodedAndOthersReachTheHandlerMarkedUnusable)
{
    struct Case {
        const char* authorization;
        bool unusable;
        const char* userName;
        const char* password;
    };
    const Case cases[] = {
        {"Basic dXNlcjpwYTpzcw==", false, "user", "pa:ss"},  // user:pa:ss
        {"basic anVzdHVzZXI=", false, "justuser", ""},        // justuser, no ":"
        {"Basic Og==", false, "", ""},                       // ":"
        {"Digest username=\"user\", realm=\"x\"", true, "", ""},
        {"Bearer x", true, "", ""},
        {"Basic abc", true, "", ""},  // not a multiple of 4
        {"Basic", true, "", ""},      // no credentials at all
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        EXPECT_EQ(Exchange(std::string("GET / HTTP/1.1\r\nAuthorization: ") + c.authorization + "\r\n\r\n"),
                  kEmptyAnswer);
        const auto seen = TakeSeen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].authorizationUnusable, c.unusable);
        EXPECT_EQ(seen[0].userName, c.userName);
        EXPECT_EQ(seen[0].password, c.password);
    }
}

TEST_F(HTTPServerTest, AnswersAnOverLongRequestLine400AndCloses)
{
    // Bytes before the LF, CR included; 16384 is the longest line read.
    const auto requestLine = [](std::size_t length) {
        const std::string frame = "GET / HTTP/1.1\r";
        return "GET /" + std::string(length - frame.size(), 'a') + " HTTP/1.1\r";
    };
    Start();
    EXPECT_EQ(Exchange(requestLine(16384) + "\n\r\n"), kEmptyAnswer);
    EXPECT_EQ(TakeSeen().size(), 1u);

    EXPECT_EQ(Exchange(requestLine(16385) + "\n\r\n"), kBadRequestAnswer);
    // Without any LF the line is refused as soon as it is too long, not when
    // the client gives up.
    RawClient client(port);
    client.Send(requestLine(16385));
    EXPECT_EQ(client.ReadAll(), kBadRequestAnswer);
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(HTTPServerTest, HandlerExceptionIsAnswered500WithTheMessage)
{
    struct Case {
        const char* name;
        Answer answer;
        std::string reply;
    };
    const Case cases[] = {
        {"nothing sent yet",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo&) { throw std::runtime_error("Handler failed: disk on fire"); },
         "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
         "Content-Length: 28\r\nServer: Lumarind/1.00\r\n\r\nHandler failed: disk on fire"},
        {"the content type the handler left",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             response.ContentType = "text/plain";
             response.ContentText = "half-built page";
             throw std::runtime_error("Handler failed: disk on fire");
         },
         "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/plain\r\n"
         "Content-Length: 28\r\nServer: Lumarind/1.00\r\n\r\nHandler failed: disk on fire"},
        {"header already sent: the message follows it",
         [](TLmHTTPRequestInfo&, TLmHTTPResponseInfo& response) {
             response.SendHeader();
             throw std::runtime_error("late failure");
         },
         std::string(kEmptyAnswer) + "late failure"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAnswer(c.answer);
        EXPECT_EQ(Exchange("GET /fail HTTP/1.1\r\n\r\n"), c.reply);
    }
}

TEST_F(HTTPServerTest, KeepAliveServesFurtherRequestsOnOneConnectionUntilA404)
{
    server.KeepAlive = true;
    SetAnswer([](TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        if (request.Document == "/missing")
            response.SetStatusCode(404);
        else
            response.ContentText = request.Document;
    });
    Start();
    const auto answer = [](std::string_view body) {
        return "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nServer: Lumarind/1.00\r\n\r\n" + std::string(body);
    };
    RawClient client(port);
    client.Send("GET /one HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(client.ReadExactly(answer("/one").size()), answer("/one"));
    client.Send("GET /two HTTP/1.0\r\nCONNECTION: Keep-Alive\r\n\r\n");
    EXPECT_EQ(client.ReadExactly(answer("/two").size()), answer("/two"));
    client.Send("GET /missing HTTP/1.1\r\nConnection: keep-alive\r\n\r\nGET /never HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.ReadAll(), "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                "Server: Lumarind/1.00\r\n\r\n");
    EXPECT_EQ(TakeSeen().size(), 3u);
}

TEST_F(HTTPServerTest, FilesOnAKeptConnectionArriveWholeWithoutWaitingForItsClose)
{
    // A file's header waits in the socket for the file's first bytes; nothing
    // may stay behind there, also when the file is empty.
    TempDir dir;
    server.KeepAlive = true;
    server.OnCommandGet = [&](TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        server.SendFile(thread, response, (dir / request.Document.substr(1)).string());
    };
    Start();
    RawClient client(port);
    for (const std::size_t size : {std::size_t{1500}, std::size_t{0}, std::size_t{1}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<char>('a' + i % 26);
        const std::string name = "f" + std::to_string(size);
        WriteFile(dir / name, body);
        client.Send("GET /" + name + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        std::string header;
        while (!header.ends_with("\r\n\r\n"))
            header += client.ReadExactly(1, 3s);
        EXPECT_TRUE(header.starts_with("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n")) << header;
        EXPECT_NE(header.find("\r\nContent-Length: " + std::to_string(size) + "\r\n"), std::string::npos) << header;
        EXPECT_EQ(client.ReadExactly(size, 3s), body);
    }
}

TEST_F(HTTPServerTest, KeepAliveNeedsTheServerAndTheRequestToAskForIt)
{
    struct Case {
        bool keepAlive;
        const char* header;
    };
    const Case cases[] = {
        {false, "Connection: keep-alive\r\n"},
        {true, ""},  // HTTP/1.1 without a Connection header
        {true, "Connection: close\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keepAlive ? "KeepAlive, " : "no KeepAlive, ") + c.header);
        server.SetActive(false);
        server.KeepAlive = c.keepAlive;
        Start();
        const std::string request = std::string("GET /a HTTP/1.1\r\n") + c.header + "\r\n";
        EXPECT_EQ(Exchange(request + request), kEmptyAnswer);
        EXPECT_EQ(TakeSeen().size(), 1u);
    }
}

TEST_F(HTTPServerTest, LimitsTheHeaderLinesAndBytesOfARequest)
{
    struct Case {
        const char* name;
        int lines;
        std::size_t lineLength;
        bool answered;
    };
    const Case cases[] = {
        {"100 lines", 100, 20, true},
        {"101 lines", 101, 20, false},
        {"about 60000 header bytes", 4, 15000, true},
        {"about 75000 header bytes", 5, 15000, false},
        {"one line longer than a request line may be", 1, 16390, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string request = "GET /h HTTP/1.1\r\n";
        for (int i = 0; i < c.lines; ++i) {
            std::string line = "X-Line-" + std::to_string(i) + ": ";
            request += line + std::string(c.lineLength - line.size(), 'v') + "\r\n";
        }
        request += "\r\n";
        EXPECT_EQ(Exchange(request), c.answered ? kEmptyAnswer : kBadRequestAnswer);
        EXPECT_EQ(TakeSeen().size(), c.answered ? 1u : 0u);
    }
}

TEST_F(HTTPServerTest, BodyOverTheLimitIsAnswered413AndNeverReachesTheHandler)
{
    constexpr std::size_t kLimit = 16 * 1024 * 1024;
    const std::string tooLarge =
        "HTTP/1.1 413 Request Entity To Long\r\nConnection: close\r\nContent-Type: text/html\r\n"
        "Content-Length: 90\r\nServer: Lumarind/1.00\r\n\r\n"
        "<html><head><title>Error</title></head><body><h1>Request Entity To Long</h1></body></html>";
    Start();
    {
        SCOPED_TRACE("announced length: answered before the body is read");
        RawClient client(port);
        client.Send("POST /upload HTTP/1.1\r\nContent-Length: " + std::to_string(kLimit + 1) +
                    "\r\n\r\nthe first bytes of the body");
        EXPECT_EQ(client.ReadAll(), tooLarge);
    }
    EXPECT_TRUE(TakeSeen().empty());

    SCOPED_TRACE("exactly the limit is still read");
    RawClient client(port);
    client.Send("POST /upload HTTP/1.1\r\nContent-Length: " + std::to_string(kLimit) + "\r\n\r\n");
    client.Send(std::string(kLimit, 'b'));
    EXPECT_EQ(client.ReadAll(), kEmptyAnswer);
    const auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bodyText.size(), kLimit);
}

TEST_F(HTTPServerTest, RequestNotCompleteWithinRequestTimeoutIsClosedEvenWhileBytesTrickleIn)
{
    server.RequestTimeout = 300;
    Start();
    RawClient client(port);
    client.Send("GET /slo");
    // One more byte every 50 ms: each read makes progress, only the bound on
    // the whole request can end this.
    std::string received;
    bool closed = false;
    const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
    while (!closed && std::chrono::steady_clock::now() < giveUp) {
        pollfd fd{client.Handle(), POLLIN, 0};
        if (::poll(&fd, 1, 50) == 1) {
            char buffer[256];
            const ssize_t count = ::recv(client.Handle(), buffer, sizeof buffer, 0);
            closed = count <= 0;
            if (count > 0)
                received.append(buffer, static_cast<std::size_t>(count));
        } else {
            closed = ::send(client.Handle(), "w", 1, MSG_NOSIGNAL) != 1;
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(received, "");
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(HTTPServerTest, AClientThatWaitsBeforeItsRequestIsStillServed)
{
    // Connections reach the server once their first bytes arrive; one that
    // stays silent past that wait must still be accepted and answered.
    Start();
    RawClient client(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(kDeferAcceptSeconds * 1000 + 1500));
    client.Send("GET /late HTTP/1.0\r\n\r\n");
    EXPECT_EQ(client.ReadAll(), kEmptyAnswer);
    const auto seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].document, "/late");
}

TEST_F(HTTPServerTest, ExchangeThatMakesNoProgressForIdleTimeoutIsClosed)
{
    TempDir dir;
    const auto big = dir / "big.bin";
    WriteFile(big, "");
    std::filesystem::resize_file(big, 64 << 20);  // far more than the socket buffers hold; sparse
    server.IdleTimeout = 300;
    SetAnswer([big](TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        if (request.Document == "/big")
            response.SetContentStream(std::make_unique<std::ifstream>(big, std::ios::binary));
    });
    Start();
    {
        SCOPED_TRACE("a body that stops arriving");
        RawClient client(port);
        client.Send("POST /stall HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        EXPECT_EQ(client.ReadAll(), "");
        EXPECT_TRUE(TakeSeen().empty());
    }
    SCOPED_TRACE("a client that stops reading");
    RawClient client(port);
    client.Send("GET /big HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitForSeen(1));
    ASSERT_TRUE(WaitUntil([&] { return server.PeerThreadCount() == 0; }));
    const std::string received = client.ReadAll();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received.substr(0, 200);
    EXPECT_NE(received.find("\r\nContent-Length: 67108864\r\n"), std::string::npos);
    EXPECT_LT(received.size(), 64u << 20);
}

TEST_F(HTTPServerTest, SessionCookieIsIssuedOnceAndFindsItsSessionAgain)
{
    server.SetSessionState(true);
    server.AutoStartSession = true;
    server.SessionTimeOut = 600000;
    server.OnSessionStart = [this](TLmHTTPSession& session) { Note("start " + session.SessionID); };
    server.OnSessionEnd = [this](TLmHTTPSession& session) { Note("end " + session.SessionID); };
    SetAnswer([this](TLmHTTPRequestInfo& request, TLmHTTPResponseInfo&) {
        Note("handler " + (request.Session ? request.Session->SessionID : "none"));
    });
    Start();

    // The identifier is taken from where the cookie must be, then the whole
    // answer is compared.
    const auto withCookie = [](const std::string& reply) {
        const std::string_view prefix = "Set-Cookie: IDHTTPSESSIONID=";
        const auto at = reply.find(prefix);
        const std::string id = at == std::string::npos ? "" : reply.substr(at + prefix.size(), 15);
        EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Lumarind/1.00\r\n"
                         "Set-Cookie: IDHTTPSESSIONID=" + id + "; path=/\r\n\r\n");
        EXPECT_EQ(id.find_first_not_of("qwertzuiopasdfghjklyxcvbnmQWERTZUIOPASDFGHJKLYXCVBNM1234567890"),
                  std::string::npos);
        return id;
    };
    const std::string id = withCookie(Exchange("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(Exchange("GET /again HTTP/1.1\r\nCookie: other=1; IDHTTPSESSIONID=" + id + "\r\n\r\n"), kEmptyAnswer);
    // An unknown identifier gets a session and a cookie of its own.
    const std::string other = withCookie(Exchange("GET / HTTP/1.1\r\nCookie: IDHTTPSESSIONID=nosuchsession12\r\n\r\n"));
    EXPECT_NE(other, id);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"start " + id, "handler " + id, "handler " + id,
                                                     "start " + other, "handler " + other}));

    server.SetActive(false);
    auto ends = TakeNotes();
    std::sort(ends.begin(), ends.end());
    auto expected = std::vector<std::string>{"end " + id, "end " + other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ends, expected);
    EXPECT_FALSE(server.SessionList().FindSession(id, ""));
}

TEST_F(HTTPServerTest, SessionOpenedByARequestDuringSwitchOffEndsWithTheOthers)
{
    server.SetSessionState(true);
    server.SessionTimeOut = 600000;
    server.OnSessionStart = [this](TLmHTTPSession& session) { Note("start " + session.SessionID); };
    server.OnSessionEnd = [this](TLmHTTPSession& session) { Note("end " + session.SessionID); };
    server.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response) {
        if (request.Document == "/late") {
            // Still at work when switching off ends the sessions.
            Note("late");
            WaitUntil([this] { return HasNote("end "); });
        }
        server.OpenSession(thread, response, request);
    };
    Start();
    Exchange("GET /early HTTP/1.1\r\n\r\n");
    RawClient late(port);
    late.Send("GET /late HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([this] { return HasNote("late"); }));
    server.SetActive(false);

    std::vector<std::string> started;
    std::vector<std::string> ended;
    for (const std::string& note : TakeNotes()) {
        if (note.starts_with("start "))
            started.push_back(note.substr(6));
        if (note.starts_with("end "))
            ended.push_back(note.substr(4));
    }
    ASSERT_EQ(started.size(), 2u);
    std::sort(started.begin(), started.end());
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, started);
    Start();
    EXPECT_FALSE(server.SessionList().FindSession(started[0], ""));
    EXPECT_FALSE(server.SessionList().FindSession(started[1], ""));
}

TEST_F(HTTPServerTest, SwitchingOffWithIdleConnectionsReturnsAsSoonAsTheyEnd)
{
    server.TerminateWaitTime = 60000;
    Start();
    RawClient silent(port);
    RawClient halfLine(port);
    halfLine.Send("GET /wai");
    RawClient betweenHeaders(port);
    betweenHeaders.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    ASSERT_TRUE(WaitUntil([&] { return server.PeerThreadCount() == 3; }));

    const auto started = std::chrono::steady_clock::now();
    server.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "far below TerminateWaitTime";
    EXPECT_EQ(server.PeerThreadCount(), 0u);
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_TRUE(halfLine.WaitForClose());
    EXPECT_TRUE(betweenHeaders.WaitForClose());
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(HTTPServerTest, ThousandConnectionsLeaveNoThreadOrDescriptorBehind)
{
    // Threads and sockets of earlier tests may still be on their way out, so
    // the counts may drop below the baseline; a leak would raise them by
    // hundreds.
    Start();
    const std::size_t tasksBefore = EntriesOf("/proc/self/task");
    // One connection first, so that anything made once per process exists.
    ASSERT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n"), kEmptyAnswer);
    ASSERT_TRUE(WaitUntil(
        [&] { return server.PeerThreadCount() == 0 && EntriesOf("/proc/self/task") <= tasksBefore; }));
    const std::size_t fdsBefore = EntriesOf("/proc/self/fd");

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Exchange("GET /n HTTP/1.1\r\n\r\n"), kEmptyAnswer) << "connection " << i;

    EXPECT_TRUE(WaitUntil([&] {
        return server.PeerThreadCount() == 0 && EntriesOf("/proc/self/task") <= tasksBefore &&
               EntriesOf("/proc/self/fd") <= fdsBefore;
    }));
    EXPECT_EQ(server.PeerThreadCount(), 0u);
    EXPECT_LE(EntriesOf("/proc/self/task"), tasksBefore);
    EXPECT_LE(EntriesOf("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(TakeSeen().size(), 1001u);
}

}  // namespace
}  // namespace lumarind::test
