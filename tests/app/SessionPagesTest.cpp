// Sessions ticked on from code, over real connections: the session page, the
// session log lines and the session list.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>

#include "RawClient.h"
#include "NullUserInterface.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/AlbumService.h"

namespace lumarind {
namespace {

using test::RawClient;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;


class SessionPages : public testing::Test {
protected:
    SessionPages()
    {
        WriteFile(dir / "album" / "a.jpg", "jpeg");
        service.settings().album.root = (dir / "album").string();
        service.settings().port = "0";
        service.settings().album.manageSessions = true;
    }
    ~SessionPages() override { service.HTTPServer().Shutdown(); }

    void switchOn(bool log = true)
    {
        service.settings().album.log = log;
        service.SwitchOn();
        ASSERT_TRUE(service.HTTPServer().Active());
        port = service.HTTPServer().Bindings()[0].Port;
    }

    std::string exchange(const std::string& request)
    {
        RawClient client(port);
        client.Send(request);
        return client.ReadAll();
    }

    std::string get(const std::string& document, const std::string& id = "")
    {
        return exchange("GET " + document + " HTTP/1.1\r\n" + (id.empty() ? "" : "Cookie: IDHTTPSESSIONID=" + id + "\r\n") +
                        "\r\n");
    }

    std::string post(const std::string& document, const std::string& id, const std::string& body)
    {
        return exchange("POST " + document + " HTTP/1.1\r\nCookie: IDHTTPSESSIONID=" + id +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    static std::string cookieOf(const std::string& reply)
    {
        std::smatch match;
        return std::regex_search(reply, match, std::regex("\r\nSet-Cookie: IDHTTPSESSIONID=([A-Za-z0-9]{15}); path=/\r\n"))
                   ? std::string(match[1])
                   : std::string();
    }

    std::vector<std::string> logLines()
    {
        const std::lock_guard guard(logLock);
        return lines;
    }

    // Whether a line matches, in whatever order the connection threads wrote.
    bool logged(const std::string& pattern)
    {
        const std::regex line(pattern);
        const auto all = logLines();
        return std::any_of(all.begin(), all.end(), [&](const std::string& text) { return std::regex_match(text, line); });
    }

    TempDir dir;
    test::NullUserInterface ui;
    std::mutex logLock;
    std::vector<std::string> lines;
    AlbumService service{ui, (dir / "vellisto.ini").string(), [this](std::string_view line) {
                               const std::lock_guard guard(logLock);
                               lines.emplace_back(line);
                           }};
    int port = 0;
};

TEST_F(SessionPages, VisitsAreCountedAndThePageShowsThem)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(cookieOf(get("/a.jpg", id)).empty()) << "the cookie finds the session again";
    get("/nothing.jpg", id);
    const std::string page = get("/session", id);
    EXPECT_NE(page.find("Content-Type: text/HTML\r\n"), std::string::npos);
    EXPECT_NE(page.find("<h1>Session informations</h1><table border=1><tr><td>SessionID</td><td>" + id +
                        "</td></tr><tr><td>Number of page requested during this session</td><td>4</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<p><a href=\"/session?action=close\">Close current session</a></p></body></html>"),
              std::string::npos);
    EXPECT_EQ(service.SessionList(), std::vector<std::string>{id});
    EXPECT_TRUE(logged("Starting session " + id + " at \\d\\d:\\d\\d:\\d\\d"));
}

TEST_F(SessionPages, TheFormAddsAndRemovesValues)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    EXPECT_NE(post("/session", id, "ParamName=Colour&Param=deep+blue").find("Colour=deep blue\r\n"), std::string::npos);
    EXPECT_NE(post("/session", id, "ParamName=&Param=x").find("Colour=deep blue\r\n"), std::string::npos)
        << "an empty name changes nothing";
    EXPECT_EQ(post("/session", id, "ParamName=Colour&Param=").find("Colour="), std::string::npos);
}

TEST_F(SessionPages, ClosingFromThePageEndsTheSessionWithItsLogLines)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    const std::string page = get("/sessions?action=CLOSE", id);
    EXPECT_NE(page.find("<body><h1>Session cleared</h1><p><a href=\"/sessions\">Back</a></p></body></html>"),
              std::string::npos)
        << page;
    EXPECT_TRUE(logged("Ending session " + id + " at \\d\\d:\\d\\d:\\d\\d"));
    EXPECT_TRUE(logged("Session duration was: [01] seconds"));
    EXPECT_TRUE(service.SessionList().empty());
    EXPECT_NE(cookieOf(get("/a.jpg", id)), id) << "the old cookie finds nothing: a new session starts";
}

TEST_F(SessionPages, ADoubleClickOnTheSessionListEndsThatSession)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    ASSERT_EQ(service.SessionList(), std::vector<std::string>{id});
    service.EndSession("");
    EXPECT_EQ(service.SessionList().size(), 1u) << "without a selection nothing happens";
    service.EndSession(id);
    EXPECT_TRUE(service.SessionList().empty());
    EXPECT_TRUE(logged("Session duration was: \\d+ seconds"));
}

TEST_F(SessionPages, TheCleanerEndsIdleSessions)
{
    service.HTTPServer().SessionTimeOut = 200;
    switchOn();
    ASSERT_FALSE(cookieOf(get("/a.jpg")).empty());
    ASSERT_TRUE(WaitUntil([&] { return service.SessionList().empty(); }));
    EXPECT_TRUE(logged("Session duration was: [0-2] seconds"));
}

TEST_F(SessionPages, WithoutTheLogSessionsWorkSilently)
{
    switchOn(false);
    const std::string id = cookieOf(get("/a.jpg"));
    ASSERT_FALSE(id.empty());
    EXPECT_NE(get("/session", id).find("<td>2</td>"), std::string::npos);
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(service.SessionList().empty());
}

TEST_F(SessionPages, WhatARequestPutsOnThePageIsEscaped)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    const std::string page = post("/session%22%3E%3Cscript%3Ealert(1)%3C/script%3E", id,
                                  "ParamName=%3Cb%3E&Param=%3Cimg+src%3Dx%3E");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/session&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;?action=close\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("&lt;b&gt;=&lt;img src=x&gt;"), std::string::npos);
}

TEST_F(SessionPages, AnUnreadableStartTimeStillEndsTheSession)
{
    switchOn();
    const std::string id = cookieOf(get("/a.jpg"));
    post("/session", id, "ParamName=StartTime&Param=yesterday");
    get("/session?action=close", id);
    EXPECT_TRUE(service.SessionList().empty());
    EXPECT_TRUE(logged("Ending session " + id + " at .*"));
    EXPECT_FALSE(logged("Session duration was: .*")) << "no duration when the start is unknown";
}

TEST_F(SessionPages, ConnectionsAndOtherMethodsAreLogged)
{
    service.settings().album.manageSessions = false;
    switchOn();
    EXPECT_TRUE(exchange("PUT /a.jpg HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 501 Not Implemented\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return logLines().size() == 4; }));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Listening for HTTP connections on 0.0.0.0:" + std::to_string(port) + ".",
                                                    "User logged in", "Command other: PUT", "User logged out"}));
}

}  // namespace
}  // namespace lumarind
