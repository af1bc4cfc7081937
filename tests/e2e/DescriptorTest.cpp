// lumarind --headless under a small limit on open descriptors, flooded with
// idle connections.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "RawClient.h"
#include "TempDir.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::RawClient;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

const std::string kPausedLine = Format(tcp_texts::kAcceptPaused, {"Too many open files."});
const std::string kResumedLine(tcp_texts::kAcceptResumed);

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// User and system time the process has used so far.
std::chrono::milliseconds cpuTimeOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces: state first,
    // then utime and stime as the 12th and 13th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += std::stoll(field);
    }
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::size_t openDescriptorsOf(pid_t pid)
{
    const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class Descriptors : public testing::Test {
protected:
    Descriptors()
    {
        fs::create_directory(programDir);
        fs::copy_file(LUMARIND_BIN, programDir / "lumarind");
        WriteFile(album / "a.jpg", "jpeg");
    }
    ~Descriptors() override
    {
        idle.clear();
        if (lumarind) {
            lumarind->signal(SIGTERM);
            EXPECT_EQ(lumarind->waitForExit(20s), 0) << lumarind->output();
        }
    }

    // Starts the program at a port the system picks, with `shellSetup` run
    // first by the shell that then becomes the program; returns the port.
    int start(const std::string& shellSetup = ":")
    {
        lumarind.emplace("/bin/sh",
                         std::vector<std::string>{"-c", shellSetup + " && exec \"$0\" \"$@\"",
                                                  (programDir / "lumarind").string(), "--headless", "--root",
                                                  album.string(), "--port", "0"},
                         std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir.str()});
        return test::ListeningPort(*lumarind);
    }

    void openIdle(int port, int count)
    {
        for (int i = 0; i < count; ++i)
            idle.push_back(std::make_unique<RawClient>(port));
    }

    // Idle clients whose connection the server has closed (or reset), looked
    // at without waiting.
    std::size_t idleClosedByServer()
    {
        std::size_t closed = 0;
        for (const auto& client : idle) {
            pollfd fd{client->Handle(), POLLIN, 0};
            char byte = 0;
            if (::poll(&fd, 1, 0) == 1 && ::recv(client->Handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                ++closed;
        }
        return closed;
    }

    static std::string get(int port, const std::string& document)
    {
        RawClient client(port);
        client.Send("GET " + document + " HTTP/1.1\r\n\r\n");
        return client.ReadAll();
    }

    TempDir dir;
    fs::path programDir = dir / "program";
    fs::path album = dir / "album";
    std::optional<ChildProcess> lumarind;
    std::vector<std::unique_ptr<RawClient>> idle;
};

TEST_F(Descriptors, TheStartRaisesTheSoftLimitAndConnectionsBeyondWhatItAllowsAreRefused)
{
    constexpr int kHardLimit = 256;
    const int port = start("ulimit -S -n 64 && ulimit -H -n " + std::to_string(kHardLimit));
    ASSERT_NE(port, 0);

    std::ifstream limits("/proc/" + std::to_string(lumarind->pid()) + "/limits");
    const std::string table((std::istreambuf_iterator<char>(limits)), std::istreambuf_iterator<char>());
    const std::string limit = std::to_string(kHardLimit);
    EXPECT_TRUE(std::regex_search(table, std::regex("Max open files +" + limit + " +" + limit + " "))) << table;

    // Beyond the cap connections are closed at once; the rest stay open and
    // the program never runs out of descriptors.
    constexpr int kClients = kHardLimit + 50;
    constexpr std::size_t kRefused = kClients - (kHardLimit - kReservedDescriptors);
    const std::size_t descriptorsBefore = openDescriptorsOf(lumarind->pid());
    openIdle(port, kClients);
    ASSERT_TRUE(WaitUntil([&] { return idleClosedByServer() >= kRefused; })) << idleClosedByServer();
    EXPECT_EQ(idleClosedByServer(), kRefused);

    // Once the connections have ended, a new one is served.
    idle.clear();
    EXPECT_TRUE(WaitUntil([&] { return openDescriptorsOf(lumarind->pid()) <= descriptorsBefore; }));
    EXPECT_NE(get(port, "/a.jpg").find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_EQ(lumarind->output().find(kPausedLine), std::string::npos) << lumarind->output();
}

TEST_F(Descriptors, RunningOutPausesAcceptingWithOneLogLineUntilDescriptorsFree)
{
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's check of a caught exception's type needs a free descriptor
    // (it probes memory through a pipe), so it reports a false fault here.
    GTEST_SKIP() << "runs out of descriptors, which the ASan+UBSan build's own checks need";
#endif
    const int port = start();
    ASSERT_NE(port, 0);
    // Descriptors used elsewhere leave the connections far fewer than the cap
    // the program took from its limit at the start.
    const pid_t pid = lumarind->pid();
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    const std::size_t descriptorsBefore = openDescriptorsOf(pid);
    limit.rlim_cur = descriptorsBefore + 16;
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    openIdle(port, 64);
    ASSERT_TRUE(WaitUntil([&] { return lumarind->output().find(kPausedLine) != std::string::npos; }))
        << lumarind->output();

    // Connections wait in the queue; the program waits between tries rather
    // than spinning on them at a whole processor.
    const auto cpuBefore = cpuTimeOf(pid);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const auto cpuUsed = cpuTimeOf(pid) - cpuBefore;
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallBefore);
    EXPECT_LT(cpuUsed, wall / 4) << "over " << wall.count() << " ms";
    EXPECT_EQ(idleClosedByServer(), 0u);

    // The queued connections, closed meanwhile, are accepted and ended once
    // descriptors free; then a request gets its file again.
    idle.clear();
    EXPECT_TRUE(WaitUntil([&] { return openDescriptorsOf(pid) <= descriptorsBefore; }))
        << openDescriptorsOf(pid) << " descriptors, " << descriptorsBefore << " before";
    EXPECT_NE(get(port, "/a.jpg").find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    // The shortage counts as over once accepting has gone a while without
    // one; a request after that tells so.
    std::string output;
    EXPECT_TRUE(WaitUntil([&] {
        EXPECT_NE(get(port, "/a.jpg").find("HTTP/1.1 200 OK\r\n"), std::string::npos);
        std::this_thread::sleep_for(100ms);
        return (output = lumarind->output()).find(kResumedLine) != std::string::npos;
    })) << output;
    EXPECT_EQ(occurrences(output, kPausedLine), 1u) << output;
    EXPECT_EQ(occurrences(output, kResumedLine), 1u) << output;
}

}  // namespace
}  // namespace lumarind
