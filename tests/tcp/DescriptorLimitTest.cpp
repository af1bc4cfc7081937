// The server under the process's limit on open descriptors: the cap it keeps
// below the limit, and what it does when the descriptors run out anyway.
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "TcpTestUtil.h"
#include "tcp/DescriptorLimit.h"
#include "tcp/TLmServerIOHandlerSocket.h"
#include "tcp/TLmStack.h"
#include "tcp/TLmTCPServer.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"

namespace lumarind::test {
namespace {

using namespace std::chrono_literals;

// Puts the process's open-files limit back as it was.
class OpenFilesLimitGuard {
public:
    OpenFilesLimitGuard() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~OpenFilesLimitGuard() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFilesLimitGuard(const OpenFilesLimitGuard&) = delete;
    OpenFilesLimitGuard& operator=(const OpenFilesLimitGuard&) = delete;

    rlim_t Hard() const { return saved_.rlim_max; }
    // Sets the soft limit; false when the hard limit is below it.
    bool SetSoft(rlim_t soft) const
    {
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < soft)
            return false;
        const rlimit limit{soft, saved_.rlim_max};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }

private:
    rlimit saved_{};
};

rlim_t SoftLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

std::chrono::nanoseconds ProcessCpuTime()
{
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

TEST(DescriptorLimitTest, TheCapIsTheConfiguredOneOrWhatTheLimitLeavesWhicheverIsSmaller)
{
    constexpr std::uint64_t kLarge = std::uint64_t{1} << 40;
    const struct {
        int configured;
        std::optional<std::uint64_t> limit;
        int expected;
    } cases[] = {
        {1024, 1024, 1024 - kReservedDescriptors},  // the usual soft limit: the limit decides
        {1024, 1048576, 1024},                      // a raised limit: the configured cap decides
        {0, 1024, 1024 - kReservedDescriptors},     // unlimited still stays below the limit
        {0, std::nullopt, 0},                       // no limit on either side
        {1024, std::nullopt, 1024},
        {1024, 2 * kReservedDescriptors, kReservedDescriptors},  // a small limit keeps half for connections
        {1024, 40, 20},
        {0, 1, 1},  // never no connection at all
        {0, 0, 1},
        {0, kLarge, std::numeric_limits<int>::max()},
        {-5, 100, 50},  // a negative configured cap counts as unlimited
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EffectiveMaxConnections(c.configured, c.limit), c.expected)
            << "configured " << c.configured << ", limit " << (c.limit ? std::to_string(*c.limit) : "none");
    }
}

TEST(DescriptorLimitTest, RaisingSetsTheSoftLimitToTheHardOne)
{
    const OpenFilesLimitGuard guard;
    ASSERT_TRUE(guard.SetSoft(64));
    ASSERT_EQ(OpenFilesLimit(), std::optional<std::uint64_t>(64));

    const std::optional<std::uint64_t> raised = RaiseOpenFilesLimit();

    EXPECT_EQ(SoftLimit(), guard.Hard());
    if (guard.Hard() == RLIM_INFINITY)
        EXPECT_EQ(raised, std::nullopt);
    else
        EXPECT_EQ(raised, std::optional<std::uint64_t>(guard.Hard()));
    EXPECT_EQ(OpenFilesLimit(), raised);
}

class DescriptorServerTest : public ::testing::Test {
protected:
    DescriptorServerTest()
    {
        server.Bindings().Add().IP = "127.0.0.1";
        server.OnConnect = [this](TLmPeerThread&) { log.Add("connect"); };
        server.OnListenStatus = [this](std::string_view text) { log.Add(std::string(text)); };
        server.OnListenException = [this](TLmListenerThread&, const std::exception& exception) {
            log.Add(std::string("listen exception: ") + exception.what());
        };
        // Idle connections: each waits for a line that never comes.
        server.OnExecute = [](TLmPeerThread& thread) { thread.PeerConnection()->ReadLine(); };
    }

    int Port() { return server.Bindings()[0].Port; }

    const OpenFilesLimitGuard limitGuard;
    EventLog log;
    std::unique_ptr<TLmServerIOHandler> ioHandler;  // outlives the server
    TLmTCPServer server;
};

// Fails its first accepts with one socket error, then accepts as usual.
class FailingAccepts : public TLmServerIOHandlerSocket {
public:
    FailingAccepts(int code, int failures) : code_(code), failures_(failures) {}

    std::unique_ptr<TLmIOHandler> AcceptConnection(TLmSocketHandle& listening, TLmListenerThread* listener) override
    {
        if (failures_ == 0)
            return TLmServerIOHandlerSocket::AcceptConnection(listening, listener);
        --failures_;
        failedAt.push_back(std::chrono::steady_clock::now());
        TLmStack::ThrowSocketError(code_);
    }

    // Written by the listener only; read once it has accepted.
    std::vector<std::chrono::steady_clock::time_point> failedAt;

private:
    const int code_;
    int failures_;
};

TEST_F(DescriptorServerTest, OnlyShortagesOfDescriptorsOrMemoryPauseAcceptingAndAreToldOnce)
{
    constexpr int kFailures = 3;
    const struct {
        int code;
        bool shortage;
    } cases[] = {
        {kWsaTooManyOpenFiles, true},
        {kWsaNoBufferSpace, true},
        {kWsaConnAborted, false},  // a client gone before its accept: reported each time, no pause
    };
    std::size_t served = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* handler = new FailingAccepts(c.code, kFailures);
        ioHandler.reset(handler);
        server.SetIOHandler(handler);
        server.SetActive(true);
        RawClient client(Port());
        ASSERT_TRUE(log.WaitFor("connect", ++served));

        const std::string error = TLmStack::SocketErrorText(c.code);
        const std::string paused = Format(tcp_texts::kAcceptPaused, {TLmStack::SocketErrorTableText(c.code)});
        EXPECT_EQ(log.Count(paused), c.shortage ? 1u : 0u);
        EXPECT_EQ(log.Count("listen exception: " + error), c.shortage ? 0u : std::size_t{kFailures});
        if (c.shortage) {
            // Pauses between the tries, longer each time.
            const auto& at = handler->failedAt;
            ASSERT_EQ(at.size(), std::size_t{kFailures});
            EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(kAcceptRetryDelayFirst));
            EXPECT_GE(at[2] - at[1], std::chrono::milliseconds(2 * kAcceptRetryDelayFirst));
        }
        server.SetActive(false);
    }
}

TEST_F(DescriptorServerTest, ActivationReadsTheLimitForTheCap)
{
    server.MaxConnections = 1024;
    ASSERT_TRUE(limitGuard.SetSoft(200));
    server.SetActive(true);
    EXPECT_EQ(server.EffectiveMaxConnections(), 200 - kReservedDescriptors);
    server.SetActive(false);

    if (!limitGuard.SetSoft(2000))
        GTEST_SKIP() << "the hard limit is below 2000";
    server.SetActive(true);
    EXPECT_EQ(server.EffectiveMaxConnections(), 1024);
}

TEST_F(DescriptorServerTest, AcceptingPausesWithOneReportWhileDescriptorsRunOutAndResumesWhenTheyFree)
{
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's check of a caught exception's type needs a free descriptor
    // (it probes memory through a pipe), so it reports a false fault here.
    GTEST_SKIP() << "runs out of descriptors, which the ASan+UBSan build's own checks need";
#endif
    server.SetActive(true);
    // Take every descriptor the limit allows but one, then let a client take
    // that one: its connection waits in the queue while accept cannot get one.
    ASSERT_TRUE(limitGuard.SetSoft(128));
    std::vector<UniqueFd> fillers;
    for (;;) {
        UniqueFd filler(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!filler.valid()) {
            ASSERT_EQ(errno, EMFILE);
            break;
        }
        fillers.push_back(std::move(filler));
    }
    fillers.pop_back();
    RawClient client(Port());

    const std::string paused = Format(tcp_texts::kAcceptPaused, {"Too many open files."});
    ASSERT_TRUE(log.WaitFor(paused)) << testing::PrintToString(log.Entries());

    // The listener waits between tries instead of spinning on the queued
    // connection: a spinning one takes about a whole processor.
    const auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(1s);
    const auto cpuUsed = ProcessCpuTime() - cpuBefore;
    EXPECT_LT(cpuUsed, 300ms);
    EXPECT_EQ(log.Count("connect"), 0u);

    fillers.clear();
    ASSERT_TRUE(log.WaitFor("connect"));
    // The shortage counts as over once accepting has gone a while without
    // one; the next connection after that tells so.
    std::vector<std::unique_ptr<RawClient>> later;
    EXPECT_TRUE(WaitUntil([&] {
        later.push_back(std::make_unique<RawClient>(Port()));
        std::this_thread::sleep_for(100ms);
        return log.Count(std::string(tcp_texts::kAcceptResumed)) > 0;
    }));
    const std::vector<std::string> entries = log.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], paused);
    EXPECT_EQ(entries[1], "connect");
    // One report each for the whole episode, none as listen exceptions.
    EXPECT_EQ(log.Count(paused), 1u);
    EXPECT_EQ(log.Count(std::string(tcp_texts::kAcceptResumed)), 1u);
    EXPECT_EQ(log.Count("connect") + 2, entries.size()) << testing::PrintToString(entries);
}

}  // namespace
}  // namespace lumarind::test
