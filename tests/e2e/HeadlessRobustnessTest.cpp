// `lumarind --headless` when things around it go wrong: its output closed or
// no longer read, a closed terminal, an album folder it cannot use, a port it
// cannot have.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "RawClient.h"
#include "TempDir.h"
#include "base/UniqueFd.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ChildProcess;
using test::kAlbumFiles;
using test::RawClient;
using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr std::string_view kListening = "Listening for HTTP connections on 0.0.0.0:";
// Every failed start is expected to end its standard error with its reason line followed by this
// line.
constexpr std::string_view kNotStarted = "lumarind: The album server could not be started.\n";
// Shutting down may take a flush and a drain of the log, a second each.
constexpr auto kPromptEnd = 5s;

// The program's standard output as a pipe the test reads, or stops reading.
struct OutputPipe {
    OutputPipe()
    {
        int fds[2];
        // Close-on-exec keeps either end from surviving an exec unless it is duplicated onto
        // another descriptor, so the program is the only other holder of the write end.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        reader = UniqueFd(fds[0]);
        writer = UniqueFd(fds[1]);
    }

    // The first line the program prints, without its end.
    std::string firstLine()
    {
        // Reading one byte at a time consumes nothing past the newline. Each byte waits at most 20
        // s, and a timeout, end of file or read error ends the line early, possibly empty.
        std::string line;
        char c = 0;
        pollfd ready{reader.get(), POLLIN, 0};
        while (::poll(&ready, 1, 20000) == 1 && ::read(reader.get(), &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Whether a writer could put anything more into the pipe now.
    bool writable() const
    {
        // A zero timeout makes this a snapshot: POLLOUT is reported while the pipe has room, and
        // once the pipe is full poll returns 0 and this gives false.
        pollfd ready{writer.get(), POLLOUT, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    UniqueFd reader;
    UniqueFd writer;
};

// The port a "Listening ..." line names.
int portNamedBy(const std::string& line)
{
    // An empty line, from a timeout or an early end of file, lands here as 0, which the callers'
    // ASSERT_GT turns into a failure.
    if (!line.starts_with(kListening))
        return 0;
    // std::stoi stops at the first non-digit and throws if the text after the prefix starts with
    // none.
    return std::stoi(line.substr(kListening.size()));
}

// Each call opens its own connection and reads until the server closes it, so every call is one
// more request for the program to log. The whole answer is returned if it holds no CRLF.
std::string statusLineOf(int port, const std::string& path)
{
    RawClient client(port);
    client.Send("GET " + path + " HTTP/1.0\r\n\r\n");
    const std::string answer = client.ReadAll();
    return answer.substr(0, answer.find("\r\n"));
}

UniqueFd openNull()
{
    // The child's standard output goes here so that it stays a valid, open descriptor while the
    // test looks only at what output() shows.
    return UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

class HeadlessRobustness : public test::HeadlessFixture {
protected:
    // expectClosedCleanly checks that this one file is still there after a run.
    HeadlessRobustness() { WriteFile(album / "a.jpg", "jpeg"); }

    // The port is text so that callers can pass values no int could hold, such as a 20-digit
    // number.
    std::vector<std::string> arguments(const std::string& port = "0") const
    {
        return {"--headless", "--root", album.string(), "--port", port};
    }

    // What a run leaves: no album files, and the settings saved.
    void expectClosedCleanly() const
    {
        for (const std::string& name : kAlbumFiles)
            EXPECT_FALSE(fs::exists(album / name)) << name;
        EXPECT_TRUE(fs::exists(album / "a.jpg"));
        // The search wants a newline before root= and CRLF after it, so the root must not be the
        // first line and the saved line must end in CRLF.
        EXPECT_NE(ReadFile(settings).find("\nroot=" + album.string() + "\r\n"), std::string::npos) << ReadFile(settings);
    }

    fs::path album = dir / "album";
};

// `lumarind --headless | head -1`
TEST_F(HeadlessRobustness, ServesOnAfterItsOutputIsClosedAndClosesCleanly)
{
    OutputPipe output;
    ChildProcess lumarind(program.string(), arguments(), environment(), output.writer.get());
    // Dropping the test's copy leaves the child as the only writer, so closing the reader later
    // breaks the pipe for the child alone.
    output.writer.reset();
    const int port = portNamedBy(output.firstLine());
    ASSERT_GT(port, 0) << "port 0 lets the system choose, and the log names its choice";
    // From here on, every line the program logs goes into a pipe with no reader, and each such
    // write fails with EPIPE.
    output.reader.reset();

    // Every request logs lines into the closed pipe.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(statusLineOf(port, "/index.html"), "HTTP/1.1 200 OK") << lumarind.output();
    // The failure is noticed only when a log line is written, so the test waits for it instead of
    // checking once.
    ASSERT_TRUE(WaitUntil([&] {
        return lumarind.output().find("lumarind: The log can no longer be printed (Broken pipe)") != std::string::npos;
    })) << lumarind.output();
    EXPECT_EQ(statusLineOf(port, "/a.jpg"), "HTTP/1.1 200 OK");

    lumarind.signal(SIGTERM);
    EXPECT_EQ(lumarind.waitForExit(kPromptEnd), 0) << lumarind.output();
    expectClosedCleanly();
}

// `lumarind --headless >&-`: the descriptor number of standard output is
// free, and the next file opened would take the log.
TEST_F(HeadlessRobustness, AClosedStandardOutputNeverTakesTheLogIntoAnotherFile)
{
    // sh hands "$0" and "$@" on as the program and its arguments, and >&- closes descriptor 1
    // before exec, so the program starts with that number free.
    ChildProcess lumarind("/bin/sh", {"-c", "exec \"$0\" \"$@\" >&-", program.string(), "--headless", "--root",
                                      album.string(), "--port", "0"},
                          environment());
    ASSERT_TRUE(WaitUntil([&] { return published(album); })) << lumarind.output();
    lumarind.signal(SIGTERM);
    EXPECT_EQ(lumarind.waitForExit(kPromptEnd), 0) << lumarind.output();
    expectClosedCleanly();
    // Any regular file in the temp dir that holds the shutdown line "Stop listening." would have
    // received the log through a reused descriptor 1.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file() && entry.path() != program) {
            EXPECT_EQ(ReadFile(entry.path()).find("Stop listening."), std::string::npos) << entry.path();
        }
    }
}

// A reader that stopped reading, then SIGTERM, or the terminal closing.
TEST_F(HeadlessRobustness, AnOutputNobodyReadsNeitherStopsServingNorHoldsTheEnd)
{
    for (const int stopSignal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(stopSignal));
        OutputPipe output;
        ::fcntl(output.writer.get(), F_SETPIPE_SZ, 4096);  // fills after a few requests
        ChildProcess lumarind(program.string(), arguments(), environment(), output.writer.get());
        const int port = portNamedBy(output.firstLine());
        ASSERT_GT(port, 0);

        const auto until = Clock::now() + test::kDeadline;
        while (output.writable() && Clock::now() < until)
            ASSERT_EQ(statusLineOf(port, "/index.html"), "HTTP/1.1 200 OK");
        ASSERT_FALSE(output.writable()) << "the pipe is full";
        // With the pipe full, any blocking write to the log would stall, yet all 50 requests must
        // still be answered.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(statusLineOf(port, "/a.jpg"), "HTTP/1.1 200 OK") << "request " << i << " with the pipe full";

        const auto signalled = Clock::now();
        lumarind.signal(stopSignal);
        EXPECT_EQ(lumarind.waitForExit(kPromptEnd), 0) << lumarind.output();
        // The time is measured from the signal, so a shutdown held up by the full pipe fails even
        // when the exit status is 0.
        EXPECT_LT(Clock::now() - signalled, kPromptEnd);
        expectClosedCleanly();
        // Removing the settings stops the second signal's run from starting with what the first
        // run saved.
        fs::remove(settings);
    }
}

TEST_F(HeadlessRobustness, APublishingFailureIsSaidOnStandardErrorAndServingGoesOn)
{
    // log=0 switches the log off, which is why standard error can start with the reason.
    WriteFile(settings, "[internet]\nlog=0\n");
    fs::create_directory(album / "config.xml");  // a folder where an album file goes; fails for root too
    // A file inside keeps the folder from being empty, so it cannot be removed as an empty folder
    // to clear the way.
    WriteFile(album / "config.xml" / "inside", "x");
    const UniqueFd null = openNull();
    ChildProcess lumarind(program.string(), arguments(), environment(), null.get());
    const std::string reason = "lumarind: Cannot create file \"" + (album / "config.xml").string() + "\".";
    ASSERT_TRUE(WaitUntil([&] { return lumarind.output().find(reason) != std::string::npos; })) << lumarind.output();
    // An empty result from a zero wait means the process is still running.
    EXPECT_FALSE(lumarind.waitForExit(0ms)) << "the server runs all the same: " << lumarind.output();

    lumarind.signal(SIGTERM);
    EXPECT_EQ(lumarind.waitForExit(kPromptEnd), 0) << lumarind.output();
    EXPECT_TRUE(lumarind.output().starts_with(reason)) << lumarind.output();
}

// Permission bits do not stop root: as root the program runs as nobody.
TEST_F(HeadlessRobustness, ARootThatCannotBeListedOrWrittenIsSaidOnStandardError)
{
    WriteFile(settings, "[internet]\nlog=0\n");
    std::string runner = program.string();
    std::vector<std::string> runnerArguments = arguments();
    // When the test runs as root, every entry and the temp dir are given to that user and group.
    // The program then runs through setpriv, so the permission bits below apply to it.
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv to run as somebody else";
        // The recursive iterator does not visit dir itself, so dir gets its own chown after the
        // loop.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        // setpriv's options come first, then the program path, then the program's own arguments.
        runnerArguments.insert(runnerArguments.begin(),
                               {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()});
        runner = "/usr/bin/setpriv";
    }
    // With no permissions, listing the album fails. With read and execute only, listing works, but
    // creating movielist.xml fails.
    const struct {
        fs::perms permissions;
        std::string said;
    } cases[] = {
        {fs::perms::none, "lumarind: Cannot list the folder \"" + album.string() + "\". Permission denied.\n"},
        {fs::perms::owner_read | fs::perms::owner_exec,
         "lumarind: Cannot create file \"" + (album / "movielist.xml").string() + "\". Permission denied.\n"},
    };
    for (const auto& c : cases) {
        // Each case replaces all of the album's permission bits.
        fs::permissions(album, c.permissions);
        const UniqueFd null = openNull();
        ChildProcess lumarind(runner, runnerArguments, environment(), null.get());
        ASSERT_TRUE(WaitUntil([&] { return lumarind.output().find(c.said) != std::string::npos; }))
            << lumarind.output();
        lumarind.signal(SIGTERM);
        EXPECT_EQ(lumarind.waitForExit(kPromptEnd), 0) << lumarind.output();
    }
}

TEST_F(HeadlessRobustness, AStartFailureIsSaidOnStandardErrorWithTheLogOff)
{
    int port = 0;
    // The descriptor is held open for the whole loop, so the port stays bound while the "taken"
    // case runs.
    const UniqueFd taken = test::ListenOnAPortOfItsOwn(port);
    const std::string takenPort = std::to_string(port);
    const std::string gone = (dir / "gone").string();

    const struct {
        const char* what;
        std::string settingsFile;
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {"a root missing from the disk", "[internet]\nlog=0\nPort=0\nroot=" + gone + "\n", {"--headless"},
         "lumarind: Web root folder (" + gone + ") not found.\n"},
        {"a port taken by another program", "[internet]\nlog=0\n", arguments(takenPort),
         "lumarind: Could not bind socket. Address and port are already in use.\n"},
        {"a port above the highest in the settings file", "[internet]\nlog=0\nPort=104733\n",
         {"--headless", "--root", album.string()},
         "lumarind: Port 104733 is out of range: a port is a number from 0 to 65535.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(settings, c.settingsFile);
        const UniqueFd null = openNull();
        ChildProcess lumarind(program.string(), c.arguments, environment(), null.get());
        EXPECT_EQ(lumarind.waitForExit(20s), 1);
        EXPECT_TRUE(lumarind.output().ends_with(c.said + std::string(kNotStarted))) << lumarind.output();
        EXPECT_FALSE(published(album));
    }
}

TEST_F(HeadlessRobustness, APortAboveTheHighestOnTheCommandLineIsABadCommandLine)
{
    // 70000 is just above 65535. 99999999999999999999 is about 1e20, which is more than a 64-bit
    // unsigned integer can hold, so it must be refused rather than wrapped.
    for (const std::string port : {"70000", "104733", "99999999999999999999"}) {
        ChildProcess lumarind(program.string(), arguments(port), environment());
        EXPECT_EQ(lumarind.waitForExit(20s), 2) << port;
        EXPECT_TRUE(lumarind.output().starts_with("lumarind: Port " + port +
                                                  " is out of range: a port is a number from 0 to 65535.\n"))
            << lumarind.output();
    }
    // The settings file is checked only once, after all three runs, so none of them may have
    // written it.
    EXPECT_FALSE(fs::exists(settings)) << "a refused start writes nothing";
    EXPECT_FALSE(published(album));
}

}  // namespace
}  // namespace lumarind
