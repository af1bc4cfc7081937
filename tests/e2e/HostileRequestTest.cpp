// lumarind --headless against requests a careless or hostile client sends:
// every one gets an answer, refused credentials cost no memory, and memory
// taken by request bodies goes back to the system. Each test runs over plain
// HTTP and over HTTPS.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "HttpAnswer.h"
#include "RawClient.h"
#include "TempDir.h"
#include "TlsRawClient.h"
#include "WaitUntil.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::BodyOf;
using test::ChildProcess;
using test::RawClient;
using test::ReadFile;
using test::StatusLineOf;
using test::TempDir;
using test::TlsRawClient;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr auto kAtOnce = 5s;
constexpr std::size_t kLargeBody = 16 * 1024 * 1024;
constexpr std::string_view kAliceCredentials = "Authorization: Basic YWxpY2U6czNjcmV0\r\n";  // alice:s3cret
constexpr std::string_view kAuthenticationOn = "[internet]\nauthentication=1\nusername=alice\npassword=s3cret\n";

std::string PostHeader(std::string_view document, std::size_t length, std::string_view extra = {})
{
    return "POST " + std::string(document) + " HTTP/1.1\r\n" + std::string(extra) +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

enum class Transport { Plain, Tls };

// The settings with HTTPS switched on in [internet] when the test runs over TLS.
std::string WithTransport(std::string settings, Transport transport)
{
    if (transport == Transport::Plain)
        return settings;
    const std::string section = "[internet]\n";
    const std::size_t at = settings.find(section);
    if (at == std::string::npos)
        return settings + section + "https=1\n";
    return settings.insert(at + section.size(), "https=1\n");
}

class HostileRequests : public testing::TestWithParam<Transport> {
protected:
    HostileRequests()
    {
        fs::create_directory(programDir);
        fs::copy_file(LUMARIND_BIN, programDir / "lumarind");
        WriteFile(album / "Sunset.jpg", ReadFile(fs::path(LUMARIND_SOURCE_DIR) / "samples/album/Sunset.jpg"));
    }
    ~HostileRequests() override { stop(); }

    void start(std::string_view settings = "")
    {
        stop();  // it saves its settings as it ends
        WriteFile(programDir / "vellisto.ini", WithTransport(std::string(settings), GetParam()));
        port = lumarind.Start(programDir / "lumarind", album, {"XDG_RUNTIME_DIR=" + dir.str()});
        ASSERT_NE(port, 0);
    }

    void stop() { lumarind.Stop(); }

    // A client of the server's kind, connected.
    std::unique_ptr<RawClient> connect() const
    {
        if (GetParam() == Transport::Tls)
            return std::make_unique<TlsRawClient>(port);
        return std::make_unique<RawClient>(port);
    }

    std::string exchange(std::string_view request)
    {
        const std::unique_ptr<RawClient> client = connect();
        client->Send(request);
        return client->ReadAll(kAtOnce);
    }

    // The log is written a moment later, by a thread of its own.
    bool logged(const std::string& text)
    {
        return lumarind.Logged(text);
    }

    TempDir dir;
    fs::path programDir = dir / "program";
    fs::path album = dir / "album";
    test::ServingProgram lumarind;
    int port = 0;
};

TEST_P(HostileRequests, EveryRequestGetsAnAnswer)
{
    struct Case {
        std::string request;
        std::string statusLine;
    };
    const Case cases[] = {
        {"PUT /Sunset.jpg HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 501 Not Implemented"},
        {"DELETE /Sunset.jpg HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"TRACE / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"PATCH /Sunset.jpg HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"POST /Sunset.jpg HTTP/1.1\r\n\r\nbody until the close", "HTTP/1.1 411 Length Required"},
        {"POST /Sunset.jpg HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /Sunset.jpg HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /Sunset.jpg HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented"},
        {"GET /Sunset.jpg HTTP/1.1\r\nAuthorization: Bearer x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"HEAD /missing.jpg HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"HEAD /Sunset.jpg HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string answer = exchange(c.request);
        EXPECT_EQ(StatusLineOf(answer), c.statusLine);
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
        if (c.request.starts_with("HEAD")) {
            EXPECT_NE(answer.find("\r\nContent-Length: "), std::string::npos) << answer;
            EXPECT_EQ(BodyOf(answer), "");
        }
    }
    EXPECT_TRUE(logged("Command other: PATCH"));
}

TEST_P(HostileRequests, AnUnusableAuthorizationIsIgnoredWithoutAuthenticationAndRefusedWithIt)
{
    const std::string sunset = ReadFile(album / "Sunset.jpg");
    const char* const unusable[] = {"Bearer x", "Digest username=\"alice\", realm=\"x\"", "Basic abc", "Basic"};
    start();
    for (const char* authorization : unusable) {
        SCOPED_TRACE(authorization);
        const std::string answer =
            exchange(std::string("GET /Sunset.jpg HTTP/1.1\r\nAuthorization: ") + authorization + "\r\n\r\n");
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 200 OK");
        EXPECT_EQ(BodyOf(answer), sunset);
    }

    // Empty user name and password: only a request without credentials matches them.
    start("[internet]\nauthentication=1\nusername=\npassword=\n");
    EXPECT_EQ(StatusLineOf(exchange("GET /Sunset.jpg HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
    for (const char* authorization : unusable) {
        SCOPED_TRACE(authorization);
        const std::string answer =
            exchange(std::string("GET /Sunset.jpg HTTP/1.1\r\nAuthorization: ") + authorization + "\r\n\r\n");
        EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 401 Unauthorized");
        EXPECT_NE(answer.find("\r\nWWW-Authenticate: Basic realm=\"Vellisto Server\"\r\n"), std::string::npos);
        EXPECT_EQ(BodyOf(answer), "<html><head><title>Error</title></head><body><h1>Authentication failed</h1>\r"
                                  "Please check your username and password!</body></html>");
    }
}

TEST_P(HostileRequests, AFileThatCannotBeReadIsA500WithoutItsPathWhichOnlyTheLogShows)
{
    // Even the superuser may not read this file: its open fails as a file
    // turned unreadable in the album would.
    const fs::path unreadable = "/proc/sys/vm/drop_caches";
    if (std::ifstream(unreadable).is_open())
        GTEST_SKIP() << unreadable << " is readable here";
    fs::create_symlink(unreadable, album / "locked.jpg");
    start();

    const std::string get = exchange("GET /locked.jpg HTTP/1.1\r\n\r\n");
    const std::string page = "<html><head><title>Error</title></head><body><h1>Internal Server Error</h1>\r"
                             "The file could not be read.</body></html>";
    EXPECT_EQ(get, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
                   "Content-Length: " + std::to_string(page.size()) + "\r\nServer: Lumarind/1.00\r\n\r\n" + page);
    const std::string head = exchange("HEAD /locked.jpg HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head, get.substr(0, get.size() - page.size()));

    const std::string path = (album / "locked.jpg").string();
    EXPECT_TRUE(logged("Cannot serve /locked.jpg to 127.0.0.1:"));
    const std::string output = lumarind->output();
    EXPECT_NE(output.find("Cannot open file \"" + path + "\". Permission denied"), std::string::npos) << output;
    EXPECT_EQ(output.find("Serving file " + path), std::string::npos) << output;
}

TEST_P(HostileRequests, RefusedCredentialsAreAnsweredBeforeTheBodyArrives)
{
    start(kAuthenticationOn);
    // The header alone: the 401 must not wait for the 16 MiB announced.
    const std::unique_ptr<RawClient> refused = connect();
    refused->Send(PostHeader("/Sunset.jpg", kLargeBody, "Authorization: Basic YWxpY2U6d3Jvbmc=\r\n"));
    const std::string answer = refused->ReadAll(kAtOnce);
    EXPECT_EQ(StatusLineOf(answer), "HTTP/1.1 401 Unauthorized");
    EXPECT_NE(answer.find("\r\nWWW-Authenticate: Basic realm=\"Vellisto Server\"\r\n"), std::string::npos);

    const std::string admitted = exchange(PostHeader("/Sunset.jpg", 3, kAliceCredentials) + "abc");
    EXPECT_EQ(StatusLineOf(admitted), "HTTP/1.1 200 OK");
    EXPECT_EQ(BodyOf(admitted), ReadFile(album / "Sunset.jpg"));

    // The refused request is logged once, like any other.
    ASSERT_TRUE(logged("Serving file "));
    const std::string output = lumarind->output();
    const std::regex commandLine("Command POST /Sunset\\.jpg received from 127\\.0\\.0\\.1:");
    EXPECT_EQ(std::distance(std::sregex_iterator(output.begin(), output.end(), commandLine), std::sregex_iterator()),
              2)
        << output;
}

// True once the server has sent something or closed: for a held body, its 503.
bool Answered(const RawClient& client)
{
    pollfd fd{client.Handle(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

TEST_P(HostileRequests, BodiesOverTheSharedBudgetAre503UntilOthersAreDone)
{
    const auto smallPost = [&] { return StatusLineOf(exchange(PostHeader("/Sunset.jpg", 1) + "x")); };
    std::vector<std::unique_ptr<RawClient>> held;
    // Four bodies of 16 MiB take the whole budget while they trickle in. The
    // server charges them as it gets to them, so a probe may come first and
    // leave the last one without room; then the set-up is tried again on a
    // fresh server, whose budget is certainly free.
    bool budgetTaken = false;
    for (int attempt = 0; attempt < 5 && !budgetTaken; ++attempt) {
        held.clear();
        start();
        for (int i = 0; i < 4; ++i) {
            held.push_back(connect());
            held.back()->Send(PostHeader("/Sunset.jpg", kLargeBody) + "first bytes");
        }
        bool heldRefused = false;
        ASSERT_TRUE(WaitUntil([&] {
            heldRefused = std::any_of(held.begin(), held.end(), [](const auto& c) { return Answered(*c); });
            budgetTaken = !heldRefused && smallPost() == "HTTP/1.1 503 Service Unavailable";
            return heldRefused || budgetTaken;
        }));
    }
    ASSERT_TRUE(budgetTaken);
    // Nothing was answered to the held ones: they still wait for their bodies.
    for (auto& client : held)
        EXPECT_FALSE(Answered(*client));
    for (auto& client : held)
        client->Close();
    EXPECT_TRUE(WaitUntil([&] { return smallPost() == "HTTP/1.1 200 OK"; }));
}

// The process running that program file.
pid_t ProcessOf(const fs::path& program)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == program)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return -1;
}

// Resident memory of a process, in KiB.
long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

TEST_P(HostileRequests, MemoryTakenByABurstOfLargeBodiesGoesBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators keep freed memory back on purpose.
    GTEST_SKIP() << "measures the system's allocator, which a sanitizer build replaces";
#endif
    start(kAuthenticationOn);
    const pid_t pid = ProcessOf(programDir / "lumarind");
    ASSERT_NE(pid, -1);

    // Runs `perClient` on 64 clients at once, as a burst would.
    const auto burst = [&](const std::function<void(int)>& perClient) {
        std::vector<std::thread> clients;
        for (int i = 0; i < 64; ++i)
            clients.emplace_back(perClient, i);
        for (std::thread& client : clients)
            client.join();
    };
    std::atomic<int> failures{0};
    const auto check = [&](bool ok) {
        if (!ok)
            ++failures;
    };
    // Warming up: as many connection threads as the burst will use.
    burst([&](int) { check(StatusLineOf(exchange("GET /Sunset.jpg HTTP/1.1\r\n" + std::string(kAliceCredentials) +
                                                  "\r\n")) == "HTTP/1.1 200 OK"); });
    const long before = ResidentKiB(pid);

    const std::string body(kLargeBody, 'b');
    // Twice: memory freed by one burst must not stay with the process for the next.
    for (int round = 0; round < 2; ++round)
        burst([&](int i) {
        const std::unique_ptr<RawClient> client = connect();
        if (i % 4 != 0) {
            // Unauthenticated: refused before the body, which stays mostly unsent.
            client->Send(PostHeader("/Sunset.jpg", kLargeBody) + body.substr(0, 65536));
            check(StatusLineOf(client->ReadAll(20s)) == "HTTP/1.1 401 Unauthorized");
        } else {
            client->Send(PostHeader("/Sunset.jpg", kLargeBody, kAliceCredentials));
            try {
                client->Send(body);
            } catch (const std::runtime_error&) {
                // refused over the budget before the whole body went out
            }
            const std::string status = StatusLineOf(client->ReadAll(20s));
            check(status == "HTTP/1.1 200 OK" || status == "HTTP/1.1 503 Service Unavailable");
        }
    });
    EXPECT_EQ(failures.load(), 0);

    // Bodies are freed when their requests end, a moment after the answers.
    long after = 0;
    constexpr long kMarginKiB = 12 * 1024;
    EXPECT_TRUE(WaitUntil([&] { return (after = ResidentKiB(pid)) <= before + kMarginKiB; }, 10s))
        << "before " << before << " KiB, after " << after << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Transports, HostileRequests, testing::Values(Transport::Plain, Transport::Tls),
                         [](const testing::TestParamInfo<Transport>& transport) {
                             return transport.param == Transport::Plain ? "Http" : "Https";
                         });

}  // namespace
}  // namespace lumarind
