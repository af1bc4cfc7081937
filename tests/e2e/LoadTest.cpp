// The album server under load and faults, in-process with the whole program
// logic: bounded in time and count, loopback only.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "RawClient.h"
#include "NullUserInterface.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/AlbumService.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;


// Counts the entries of a directory; the tests use it on /proc/self/fd and /proc/self/task, which
// give this process's open descriptors and its threads.
std::size_t entriesIn(const char* folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The bytes depend only on the position and the seed, so a body can be checked against pattern()
// called with the arguments the fixture wrote it with. With seed 1: byte 0 is 1, byte 1 is 132,
// and byte 2 is 263, which wraps to 7 in a char.
std::string pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + seed + i / 4099);
    return bytes;
}

// The body of a complete answer: the whole Content-Length arrived.
std::optional<std::string> completeBody(const std::string& reply)
{
    // A reply counts only if its length past the blank line equals Content-Length exactly. With
    // "Content-Length: 5" and "hello" after "\r\n\r\n", reply.size() is end + 4 + 5 and "hello" is
    // returned. A reply cut off after 3 body bytes gives nullopt instead of a short body.
    const auto end = reply.find("\r\n\r\n");
    const auto length = reply.find("Content-Length: ");
    if (end == std::string::npos || length == std::string::npos)
        return std::nullopt;
    // The "Content-Length: " prefix is 16 characters long; stoul reads the digits after it and
    // stops at the "\r".
    const std::size_t size = std::stoul(reply.substr(length + 16));
    if (reply.size() != end + 4 + size)
        return std::nullopt;
    return reply.substr(end + 4);
}

// Load fixture: runs the whole AlbumService inside the test process on three files of 1500 bytes,
// 300 KiB and 8 MiB. It records the descriptor and thread counts that expectNothingLeftBehind
// later compares against.
class Load : public testing::Test {
protected:
    Load()
    {
        WriteFile(album / "small.jpg", pattern(1500, 1));
        WriteFile(album / "medium.jpg", pattern(300 * 1024, 2));
        WriteFile(album / "large.jpg", pattern(8 * 1024 * 1024, 3));
        service.settings().album.root = album.string();
        // Port "0" lets the system pick a free port; the port actually bound is read from the
        // server's first binding after SwitchOn.
        service.settings().port = "0";
        service.settings().album.log = false;
        service.PublishAtStartUp();
        // Descriptors are counted before SwitchOn, so the listening socket is not part of the
        // baseline. This is why expectNothingLeftBehind switches the service off before it
        // compares.
        descriptorsBefore = entriesIn("/proc/self/fd");
        service.SwitchOn();
        port = service.HTTPServer().Bindings()[0].Port;
        // One request first: the pool's first thread, and whatever threads the
        // runtime (a sanitizer's, say) starts, count as the ground level.
        get("/small.jpg");
        // Threads are counted only after the warm-up connection's thread has left the server;
        // otherwise it would raise the baseline.
        EXPECT_TRUE(WaitUntil([&] { return service.HTTPServer().PeerThreadCount() == 0; }));
        threadsBefore = entriesIn("/proc/self/task");
    }
    // Shuts the server down even when a test has already switched the service off or failed
    // midway.
    ~Load() override { service.HTTPServer().Shutdown(); }

    // Each call opens a new connection and sends a bare request line with no headers. The reply is
    // whatever arrives, complete or not.
    std::string get(const std::string& document)
    {
        RawClient client(port);
        client.Send("GET " + document + " HTTP/1.1\r\n\r\n");
        return client.ReadAll();
    }

    // After the connections of a test are gone: no thread or descriptor more
    // than before, but for the threads parked for the next connections.
    void expectNothingLeftBehind()
    {
        // Waits for every connection thread to finish, then switches off, so that the listening
        // socket is closed before descriptors are compared.
        EXPECT_TRUE(WaitUntil([&] { return service.HTTPServer().PeerThreadCount() == 0; }));
        service.SwitchOff();
        EXPECT_TRUE(WaitUntil([&] { return entriesIn("/proc/self/fd") <= descriptorsBefore; }))
            << entriesIn("/proc/self/fd") << " descriptors, " << descriptorsBefore << " before";
        // Threads beyond the pool free themselves as their bodies end, just after
        // leaving the server.
        EXPECT_TRUE(WaitUntil([&] { return entriesIn("/proc/self/task") < threadsBefore + kThreadPoolSize; }))
            << entriesIn("/proc/self/task") << " threads, " << threadsBefore << " before";
    }

    TempDir dir;
    fs::path album = dir / "album";
    test::NullUserInterface ui;
    // The settings file lives in the temporary directory, so each test starts from its own
    // settings.
    AlbumService service{ui, (dir / "vellisto.ini").string(), {}};
    std::size_t threadsBefore = 0;
    std::size_t descriptorsBefore = 0;
    int port = 0;
};

// 500 connections that send nothing each hold a peer thread; the assert waits until all 500 are
// held. Then 64 client threads each make 10 requests, 640 in all, and every one must come back
// complete and byte-exact.
TEST_F(Load, FiveHundredIdleConnectionsDoNotKeepSixtyFourClientsWaiting)
{
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 500; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(WaitUntil([&] { return service.HTTPServer().PeerThreadCount() == 500; }));

    const std::string small = pattern(1500, 1);
    const std::string medium = pattern(300 * 1024, 2);
    std::atomic<int> correct{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 64; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < 10; ++i) {
                // Roughly a third of requests ask for the medium file. For example, c=0, i=0 gives
                // medium; c=0, i=1 gives small; c=1, i=2 gives medium.
                const bool big = (c + i) % 3 == 0;
                const auto body = completeBody(get(big ? "/medium.jpg" : "/small.jpg"));
                (body && *body == (big ? medium : small) ? correct : wrong)++;
            }
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(correct, 640);
    EXPECT_EQ(wrong, 0);
    // Closing the idle connections lets their peer threads end, which the leftover check waits
    // for.
    idle.clear();
    expectNothingLeftBehind();
}

TEST_F(Load, AbortedDownloadsAndResetsLeaveNothingBehind)
{
    // Each of 100 downloads reads only 1000 bytes of the 8 MiB file. Even-numbered clients reset
    // the connection; odd-numbered ones are closed when the client goes out of scope.
    for (int i = 0; i < 100; ++i) {
        RawClient client(port);
        client.Send("GET /large.jpg HTTP/1.1\r\n\r\n");
        client.ReadExactly(1000);
        if (i % 2 == 0)
            client.Reset();  // the other half closes in order
    }
    for (int i = 0; i < 20; ++i) {
        RawClient client(port);
        // The header never reaches its terminating blank line, so the server is still reading when
        // the reset comes.
        client.Send("GET /small.jpg HTTP/1.1\r\nHost: x\r\nAccept:");
        client.Reset();  // in the middle of the header
    }
    // After all those faults, a plain request must still get the complete small file.
    EXPECT_EQ(*completeBody(get("/small.jpg")), pattern(1500, 1)) << "still serving";
    expectNothingLeftBehind();
}

TEST_F(Load, AClientThatReadsNothingHoldsOnlyItsOwnConnection)
{
    RawClient stalled(port);
    stalled.Send("GET /large.jpg HTTP/1.1\r\n\r\n");  // and never reads
    // Exactly one peer thread means the stalled download is in progress while the 20 other
    // requests run.
    ASSERT_TRUE(WaitUntil([&] { return service.HTTPServer().PeerThreadCount() == 1; }));
    // Each medium fetch uses its own connection and must arrive whole even though the stalled
    // connection never drains.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(*completeBody(get("/medium.jpg")), pattern(300 * 1024, 2));
    stalled.Reset();
    expectNothingLeftBehind();
}

TEST_F(Load, SwitchingOffUnderLoadEndsPromptlyWithOnlyCompleteOrBrokenAnswers)
{
    // `stop` is set only after SwitchOff, so the 16 clients keep making requests while the service
    // shuts down.
    std::atomic<bool> stop{false};
    std::atomic<int> corrupt{0};
    std::vector<std::thread> clients;
    const std::string medium = pattern(300 * 1024, 2);
    for (int c = 0; c < 16; ++c)
        clients.emplace_back([&] {
            while (!stop) {
                try {
                    // A cut-off answer gives nullopt and an exception means the connection was
                    // refused; only a complete body with wrong bytes counts as corrupt.
                    const auto body = completeBody(get("/medium.jpg"));
                    if (body && *body != medium)
                        ++corrupt;
                } catch (const std::exception&) {
                    // refused or cut off by the switch-off: not an answer
                }
            }
        });
    // Gives the 16 clients time to have requests in flight before the switch-off.
    std::this_thread::sleep_for(300ms);  // let the load build up
    const auto start = std::chrono::steady_clock::now();
    service.SwitchOff();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "well within the 5 s wait";
    // The server must already be inactive when SwitchOff returns, not some time later.
    EXPECT_FALSE(service.HTTPServer().Active());
    stop = true;
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(corrupt, 0);
    // Checked without waiting: no peer thread may outlive SwitchOff.
    EXPECT_EQ(service.HTTPServer().PeerThreadCount(), 0u);
}

TEST_F(Load, AFileRewrittenWhileServedArrivesWholeInOneVersionOrTheOther)
{
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::set<std::string> versions;
    std::set<std::string> received;
    // The 5000 dashes enlarge the page, making a read that overlaps a rewrite more likely. Each
    // version is read back from disk after ApplySettings and recorded as an acceptable answer.
    auto version = [&](int n) {
        service.settings().album.title = "Version " + std::to_string(n) + std::string(5000, '-');
        service.ApplySettings();  // as Apply rewrites it
        const std::lock_guard guard(lock);
        // `versions` and `received` share one mutex; the client threads insert into `received`
        // concurrently.
        versions.insert(test::ReadFile(album / "index.html"));
    };
    version(0);
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            while (!stop) {
                // Only complete bodies are recorded, so a connection that was cut off is not
                // mistaken for a mixed version.
                if (const auto body = completeBody(get("/index.html"))) {
                    const std::lock_guard guard(lock);
                    received.insert(*body);
                }
            }
        });
    for (int n = 1; n <= 200; ++n)
        version(n);
    stop = true;
    for (auto& client : clients)
        client.join();
    // At least two distinct bodies show that requests really overlapped the rewrites.
    EXPECT_GT(received.size(), 1u) << "answers came while the page changed";
    // Each received page must equal one recorded version byte for byte; a mix of old and new bytes
    // matches none of them.
    for (const std::string& body : received)
        EXPECT_TRUE(versions.contains(body)) << "not one whole version: " << body.substr(0, 300);
}

}  // namespace
}  // namespace lumarind
