/*
 * Runs the album request handler behind a real loopback HTTP server over a temporary Photos folder
 * and compares whole raw replies byte for byte. The fixture builds the files, publishes settings
 * into a SettingsSnapshot and wires the server's OnCommandGet to the handler. Tests change
 * settings between requests with Configure, and each request opens its own connection. The log
 * callback collects lines so that TakeLog can check them after every exchange.
 */
#include "album/AlbumRequestHandler.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "HttpAnswer.h"
#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TempDir.h"
#include "album/AlbumLog.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"
#include "qrcode/QrSvg.h"

namespace lumarind::test {
namespace {

namespace fs = std::filesystem;

// The error pages are compared exactly, including their misspelling and the bare "\r" line breaks.
constexpr std::string_view kNotFoundPage =
    "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";
constexpr std::string_view kAccessDeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";
constexpr std::string_view kAuthenticationFailedPage =
    "<html><head><title>Error</title></head><body><h1>Authentication failed</h1>\r"
    "Please check your username and password!</body></html>";
constexpr std::string_view kNoSessionPage =
    "<html><head><title>Virtual folder</title></head><body><p color=#FF000>No session</p></body></html>";
constexpr std::string_view kSessionClearedPage =
    "<html><head><title>Virtual folder</title></head><body><h1>Session cleared</h1>"
    "<p><a href=\"/sessions\">Back</a></p></body></html>";
constexpr std::string_view kChallenge = "WWW-Authenticate: Basic realm=\"Vellisto Server\"\r\n";

// The header of every album answer: it always closes, and the lines come in
// this order.
std::string Header(std::string_view status, std::string_view type, std::size_t length,
                   std::string_view extraLines = {})
{
    // Every expected reply puts its header lines in this fixed order, so the tests also catch a
    // reordered or extra line.
    return "HTTP/1.1 " + std::string(status) + "\r\nConnection: close\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nServer: Lumarind/1.00\r\n" +
           std::string(extraLines) + "\r\n";
}

std::string Reply(std::string_view status, std::string_view type, std::string_view body,
                  std::string_view extraLines = {})
{
    return Header(status, type, body.size(), extraLines) + std::string(body);
}

// So that content types do not depend on the machine's /etc/mime.types.
std::string WriteMimeTypes(const TempDir& dir)
{
    WriteFile(dir / "mime.types",
              "image/jpeg jpeg jpg jpe\ntext/html html htm\napplication/x-shockwave-flash swf\n");
    return (dir / "mime.types").string();
}

std::string BinaryMovie()
{
    // Uses the pattern i*7 mod 256, with 7 odd, so every byte value appears within each 256 bytes;
    // for example, byte 37 holds 259 mod 256 = 3. A dropped or reordered chunk therefore changes
    // the content.
    std::string bytes(100000, '\0');  // more than one send buffer
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

// The album server on 127.0.0.1 over a temporary folder <dir>/Photos, with
// a log that keeps its lines.
class RequestHandlerTest : public ::testing::Test {
protected:
    RequestHandlerTest()
    {
        WriteFile(root / "index.html", "<html><body>The album</body></html>\r\n");
        WriteFile(root / "pre.swf", BinaryMovie());
        WriteFile(root / "a" / "b" / "c.jpg", "JPEG c");
        WriteFile(root / "sub" / "index.html", "<html>sub</html>");
        WriteFile(root / "empty.jpg", "");
        // Exists so that the session prefix can be shown to win over a real file.
        WriteFile(root / "Session.jpg", "JPEG named like the session page");
        // An empty folder with no index.html, which must answer 404.
        fs::create_directories(root / "nosub");
        // A sibling folder whose name begins with the root's name, used to probe the
        // root-containment check.
        WriteFile(dir / "PhotosOld" / "a.jpg", "JPEG next door");
        // Publishes settings before the server starts, so the very first request already sees a
        // root.
        Configure(false, "", "");
        log.LogEnabled = true;

        server.Bindings().Clear();
        AddLoopbackBinding(server);
        server.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                     TLmHTTPResponseInfo& response) {
            handler.HTTPServerCommandGet(thread, request, response);
        };
        server.SetActive(true);
        // Read only after SetActive(true), so it holds the port actually in use. The session test
        // relies on this after resetting the port to 0.
        port = server.Bindings()[0].Port;
    }

    // Connection threads call into the server: they must end before its
    // destructors run.
    ~RequestHandlerTest() override { server.Shutdown(); }

    // The handler reads the snapshot on each request, so a test may call this mid-way and the next
    // request sees the new settings.
    void Configure(bool authentication, std::string username, std::string password, bool manageSessions = false)
    {
        AlbumSettings values;
        values.root = root.string();
        values.authentication = authentication;
        values.username = std::move(username);
        values.password = std::move(password);
        values.manageSessions = manageSessions;
        settings.Publish(values);
    }

    // Uses a new connection for every request, and ReadAll returns once the server closes, which
    // the "Connection: close" header promises.
    std::string Exchange(std::string_view request)
    {
        RawClient client(port);
        client.Send(request);
        return client.ReadAll();
    }

    // The log lines written since the last call.
    std::vector<std::string> TakeLog()
    {
        // Taken because the log callback appends on connection threads while holding this same
        // lock.
        const std::lock_guard lock(log.LogLock());
        return std::exchange(logLines_, {});
    }

    TempDir dir;
    // Members initialise in declaration order, so dir exists before root, and the mime file is
    // written before mimeTable reads it.
    const fs::path root = dir / "Photos";
    TLmMimeTable mimeTable{true, WriteMimeTypes(dir)};
    // Appends to logLines_, which is only called on requests, long after construction.
    AlbumLog log{[this](std::string_view line) { logLines_.emplace_back(line); }};  // called under LogLock
    SettingsSnapshot settings;
    AlbumRequestHandler handler{server, log, settings, mimeTable};
    int port = 0;

private:
    std::vector<std::string> logLines_;

protected:
    TLmHTTPServer server;  // last: its threads use the members above
};

TEST_F(RequestHandlerTest, ServesAFileWithItsHeaderLinesInOrder)
{
    // The length 37 is the body's 35 characters of markup plus the closing "\r\n".
    EXPECT_EQ(Exchange("GET /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n"),
              "HTTP/1.1 200 OK\r\n"
              "Connection: close\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 37\r\n"
              "Server: Lumarind/1.00\r\n"
              "\r\n"
              "<html><body>The album</body></html>\r\n");
}

TEST_F(RequestHandlerTest, FindsFilesWhateverTheLetterCaseSeparatorOrFolderIndex)
{
    struct Case {
        std::string request;
        const char* file;  // under the root
        const char* type;
    };
    // Covers backslashes as separators, case-blind names, a folder answered by its index.html, and
    // a POST served like a GET with its body ignored.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", "index.html", "text/html"},
        {"GET /INDEX.HTML HTTP/1.1\r\n\r\n", "index.html", "text/html"},
        {"GET /Pre.swf HTTP/1.1\r\n\r\n", "pre.swf", "application/x-shockwave-flash"},
        {"GET /a\\b\\c.jpg HTTP/1.1\r\n\r\n", "a/b/c.jpg", "image/jpeg"},
        {"GET /A/b\\C.JPG HTTP/1.1\r\n\r\n", "a/b/c.jpg", "image/jpeg"},
        {"GET /sub HTTP/1.1\r\n\r\n", "sub/index.html", "text/html"},
        {"GET /Sub/ HTTP/1.1\r\n\r\n", "sub/index.html", "text/html"},
        {"GET /empty.jpg HTTP/1.1\r\n\r\n", "empty.jpg", "image/jpeg"},  // Content-Length 0, no body
        {"POST /index.html HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "index.html", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // The expected body comes from the file on disk, so the empty file expects Content-Length
        // 0 and nothing after the header.
        EXPECT_EQ(Exchange(c.request), Reply("200 OK", c.type, ReadFile(root / c.file)));
    }
}

TEST_F(RequestHandlerTest, HeadAnswersTheHeaderOfGetWithoutBody)
{
    for (const auto& [target, file, type] : {std::tuple{"/index.html", "index.html", "text/html"},
                                             std::tuple{"/pre.swf", "pre.swf", "application/x-shockwave-flash"},
                                             std::tuple{"/sub", "sub/index.html", "text/html"}}) {
        SCOPED_TRACE(target);
        const std::string content = ReadFile(root / file);
        const std::string head = Exchange(std::string("HEAD ") + target + " HTTP/1.1\r\n\r\n");
        // HEAD carries the Content-Length of the GET body but no body bytes.
        EXPECT_EQ(head, Header("200 OK", type, content.size()));
        EXPECT_EQ(Exchange(std::string("GET ") + target + " HTTP/1.1\r\n\r\n"), head + content);
    }
}

TEST_F(RequestHandlerTest, MissingFilesAnswer404)
{
    using namespace std::string_literals;
    // "/a/b" is a folder without index.html, so it gets the same 404 as a missing file.
    for (const std::string& target : {"/missing.jpg"s, "/nosub"s, "/nosub/"s, "/a/b"s,
                                      // No file name holds a NUL byte; the system would read only up to it.
                                      "/index.html\0.jpg"s, "/sub\0/index.html"s}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Exchange("GET " + target + " HTTP/1.1\r\n\r\n"), Reply("404 Not Found", "text/html", kNotFoundPage));
    }
}

TEST_F(RequestHandlerTest, PathsOutsideTheRootAnswer403WhetherOrNotAFileIsThere)
{
    // "%2e%2e" is percent-encoded "..", and backslashes count as separators here too.
    const std::vector<std::string> requests = {
        "GET /../secret.txt HTTP/1.1\r\n\r\n",
        "GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n",
        "GET /sub/..\\..\\SECRET.TXT HTTP/1.1\r\n\r\n",
        // Beside the root, in a folder whose name begins with the root's.
        "GET /../PhotosOld/a.jpg HTTP/1.1\r\n\r\n",
        "GET Old/a.jpg HTTP/1.1\r\n\r\n",
    };
    // The same answer before and after the file appears: the disk cannot be probed.
    for (const bool secretExists : {false, true}) {
        // The second pass writes the file just outside the root, and the answers must not change.
        if (secretExists)
            WriteFile(dir / "secret.txt", "not for the album");
        for (const std::string& request : requests) {
            SCOPED_TRACE(request);
            EXPECT_EQ(Exchange(request), Reply("403 Forbidden", "text/html", kAccessDeniedPage));
        }
    }
}

TEST_F(RequestHandlerTest, AuthenticationComparesUserAndPasswordExactly)
{
    Configure(true, "Alice", "Secret");
    // Every refusal carries the Basic challenge line after the Server line.
    const std::string refused = Reply("401 Unauthorized", "text/html", kAuthenticationFailedPage, kChallenge);
    const std::string served = Reply("200 OK", "text/html", ReadFile(root / "index.html"));
    struct Case {
        const char* authorization;
        const std::string& reply;
    };
    const Case cases[] = {
        {"", refused},
        {"Authorization: Basic QWxpY2U6U2VjcmV0\r\n", served},   // Alice:Secret
        {"Authorization: Basic YWxpY2U6c2VjcmV0\r\n", refused},  // alice:secret
        {"Authorization: Basic QUxJQ0U6U2VjcmV0\r\n", refused},  // ALICE:Secret
        {"Authorization: Basic QWxpY2U6U0VDUkVU\r\n", refused},  // Alice:SECRET
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        EXPECT_EQ(Exchange(std::string("GET /index.html HTTP/1.1\r\n") + c.authorization + "\r\n"), c.reply);
    }

    // The refusal guards the session page too.
    EXPECT_EQ(Exchange("GET /session HTTP/1.1\r\n\r\n"), refused);

    // With authentication on but an empty username and password, a request without credentials is
    // served.
    Configure(true, "", "");
    EXPECT_EQ(Exchange("GET /index.html HTTP/1.1\r\n\r\n"), served);
}

TEST_F(RequestHandlerTest, OnlyAdmittedRequestsReachTheSessionHook)
{
    // Sessions on, but only the hook starts them.
    server.SetActive(false);
    server.SetSessionState(true);
    server.SessionTimeOut = 600000;
    server.Bindings()[0].Port = 0;
    server.SetActive(true);
    port = server.Bindings()[0].Port;
    Configure(true, "Alice", "Secret", true);

    // A refused request gets no session cookie.
    EXPECT_EQ(Exchange("GET /index.html HTTP/1.1\r\n\r\n"),
              Reply("401 Unauthorized", "text/html", kAuthenticationFailedPage, kChallenge));
    const std::string admitted = Exchange("GET /index.html HTTP/1.1\r\nAuthorization: Basic QWxpY2U6U2VjcmV0\r\n\r\n");
    const std::string cookie = "Set-Cookie: IDHTTPSESSIONID=";
    const auto at = admitted.find(cookie);
    ASSERT_NE(at, std::string::npos) << admitted;
    // The test takes the 15 characters after the cookie name as the id; the exact reply below
    // confirms that length.
    const std::string id = admitted.substr(at + cookie.size(), 15);
    EXPECT_EQ(admitted, Reply("200 OK", "text/html", ReadFile(root / "index.html"), cookie + id + "; path=/\r\n"));
}

TEST_F(RequestHandlerTest, SessionPageWithSessionsOffReportsNoSession)
{
    struct Case {
        const char* target;
        std::string_view page;
    };
    const Case cases[] = {
        {"/session", kNoSessionPage},
        {"/sessions", kNoSessionPage},
        {"/Session.jpg", kNoSessionPage},  // although that file exists
        {"/SESSION/x", kNoSessionPage},
        {"/session?action=close", kSessionClearedPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The session pages are sent as "text/HTML", unlike the "text/html" used by file and error
        // replies.
        EXPECT_EQ(Exchange(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n"), Reply("200 OK", "text/HTML", c.page));
    }
}

TEST_F(RequestHandlerTest, LogsEachRequestAndEachFileSentWithThePeer)
{
    const std::string size = std::to_string(ReadFile(root / "index.html").size());
    struct Case {
        const char* request;
        std::vector<std::string> lines;  // "<port>" stands for the client's port
    };
    // A HEAD request, or one for a missing file, logs only the command line. A lowercase "get" is
    // logged as "GET".
    const Case cases[] = {
        {"GET /index.html HTTP/1.1\r\n\r\n",
         {"Command GET /index.html received from 127.0.0.1:<port>",
          "Serving file " + (root / "index.html").string() + " (" + size + " bytes / " + size +
              " bytes sent) to 127.0.0.1:<port>"}},
        {"HEAD /index.html HTTP/1.1\r\n\r\n", {"Command HEAD /index.html received from 127.0.0.1:<port>"}},
        {"get /missing HTTP/1.1\r\n\r\n", {"Command GET /missing received from 127.0.0.1:<port>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client(port);
        client.Send(c.request);
        // The test relies on the lines being logged before the server closes the connection.
        client.ReadAll();
        std::vector<std::string> expected;
        for (std::string line : c.lines)
            expected.push_back(line.replace(line.find("<port>"), 6, std::to_string(client.LocalPort())));
        EXPECT_EQ(TakeLog(), expected);
    }

    Configure(true, "Alice", "Secret");
    RawClient client(port);
    client.Send("GET /index.html HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.ReadAll(), Reply("401 Unauthorized", "text/html", kAuthenticationFailedPage, kChallenge));
    // A refused request is logged, but no file is served.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Command GET /index.html received from 127.0.0.1:" +
                                                  std::to_string(client.LocalPort())});
}

TEST_F(RequestHandlerTest, TheQrCodeLeadsToTheAddressPublishedLastAndIsAskedAgainEachTime)
{
    const std::string request = "GET /.lumarind/qr.svg HTTP/1.1\r\n\r\n";
    // Until an address is published, the QR path answers like a missing file.
    EXPECT_EQ(Exchange(request), Reply("404 Not Found", "text/html", kNotFoundPage)) << "no address yet";

    handler.Reserved().GalleryAddress().Publish("http://192.168.1.20:8080/.lumarind/");
    const std::string answer = Exchange(request);
    EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(HeaderValueOf(answer, "Content-Type"), "image/svg+xml");
    EXPECT_EQ(HeaderValueOf(answer, "Cache-Control"), "no-cache");
    EXPECT_EQ(BodyOf(answer), QrSvg(QrCode("http://192.168.1.20:8080/.lumarind/")));
    const std::string tag = HeaderValueOf(answer, "ETag");
    ASSERT_FALSE(tag.empty());
    const std::string revalidate = "GET /.lumarind/qr.svg HTTP/1.1\r\nIf-None-Match: " + tag + "\r\n\r\n";
    // Sending back the current ETag gets 304 with no new body.
    EXPECT_EQ(StatusLineOf(Exchange(revalidate)), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(StatusLineOf(Exchange("HEAD /.lumarind/qr.svg HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");

    // The gallery became the album page: the code, and so its tag, change.
    handler.Reserved().GalleryAddress().Publish("http://192.168.1.20:8080/");
    // The same old tag now gets a full 200 reply, because the code changed with the address.
    const std::string changed = Exchange(revalidate);
    EXPECT_EQ(StatusLineOf(changed), "HTTP/1.1 200 OK");
    EXPECT_EQ(BodyOf(changed), QrSvg(QrCode("http://192.168.1.20:8080/")));
    EXPECT_NE(HeaderValueOf(changed, "ETag"), tag);
}

TEST_F(RequestHandlerTest, WritesNoLogLinesWhileLoggingIsOff)
{
    // Requests are still answered in full; only the log lines stop.
    log.LogEnabled = false;
    EXPECT_EQ(Exchange("GET /index.html HTTP/1.1\r\n\r\n"),
              Reply("200 OK", "text/html", ReadFile(root / "index.html")));
    EXPECT_EQ(Exchange("GET /missing HTTP/1.1\r\n\r\n"), Reply("404 Not Found", "text/html", kNotFoundPage));
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace
}  // namespace lumarind::test
