#pragma once

// A copy of `lumarind` in a folder of its own, so that its settings file lands
// in the test's folder, on a desktop session of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "base/UniqueFd.h"

namespace lumarind::test {

inline const std::vector<std::string> kAlbumFiles = {"config.xml", "index.html",    "Movie.html",    "main.swf",
                                                     "pre.swf",    "movielist.xml", "flashobject.js"};

// The first match of `pattern` in what the program prints, once it has
// printed it; an empty match (and a failed expectation) when it does not in time.
inline std::vector<std::string> PrintedMatch(ChildProcess& program, const std::regex& pattern)
{
    std::smatch match;
    std::string output;
    EXPECT_TRUE(WaitUntil([&] {
        output = program.output();
        return std::regex_search(output, match, pattern);
    })) << output;
    return {match.begin(), match.end()};
}

// The port the program says it listens on, once it has said so; 0 (and a
// failed expectation) when it does not say so in time.
inline int ListeningPort(ChildProcess& program)
{
    const auto match = PrintedMatch(program, std::regex(R"(Listening for HTTP connections on 0\.0\.0\.0:(\d+)\.)"));
    return match.empty() ? 0 : std::stoi(match[1]);
}

// `lumarind --headless` serving a folder at a port the system picks, until
// stopped (SIGTERM) or destroyed.
class ServingProgram {
public:
    ~ServingProgram() { Stop(); }

    // Starts it anew, `options` after the usual ones; the port, or 0 (and a
    // failed expectation) when it names none.
    int Start(const std::filesystem::path& program, const std::filesystem::path& root,
              std::vector<std::string> environment, const std::vector<std::string>& options = {})
    {
        Stop();
        std::vector<std::string> arguments{"--headless", "--root", root.string(), "--port", "0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_.emplace(program.string(), arguments, std::move(environment));
        return ListeningPort(*process_);
    }
    void Stop()
    {
        if (process_) {
            process_->signal(SIGTERM);
            process_->waitForExit(std::chrono::seconds(20));
            process_.reset();
        }
    }
    bool Logged(const std::string& text, std::chrono::milliseconds deadline = kDeadline)
    {
        return WaitUntil([&] { return process_->output().find(text) != std::string::npos; }, deadline);
    }
    ChildProcess* operator->() { return &*process_; }

private:
    std::optional<ChildProcess> process_;
};

// A port another program listens on (127.0.0.1), for as long as the
// descriptor stays open.
inline UniqueFd ListenOnAPortOfItsOwn(int& port)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket.get(), 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

class HeadlessFixture : public testing::Test {
protected:
    HeadlessFixture()
    {
        std::filesystem::create_directory(programDir);
        std::filesystem::copy_file(LUMARIND_BIN, program);
    }

    static bool published(const std::filesystem::path& folder)
    {
        return std::filesystem::exists(folder / "flashobject.js");  // the last file written
    }

    // Each test is its own desktop session, so copies in other tests never
    // count as a second instance.
    std::vector<std::string> environment() const { return {"XDG_RUNTIME_DIR=" + dir.str()}; }

    TempDir dir;
    std::filesystem::path programDir = dir / "program";
    std::filesystem::path program = programDir / "lumarind";
    std::filesystem::path settings = programDir / "vellisto.ini";
};

}  // namespace lumarind::test
