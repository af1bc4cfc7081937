// A normal user's first run of `lumarind --headless`: no settings file, no
// administrator's rights, an installed program, several albums at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "RawClient.h"
#include "TempDir.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ListeningPort;
using test::RawClient;
using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

// The uid and gid given to the owned folders; they must equal the 65534 that unprivileged passes
// to setpriv, or the program would run as a user who cannot write what it was handed.
constexpr uid_t kNobody = 65534;
constexpr auto kExitTime = 20s;

// Sends one HTTP/1.0 GET, reads until the server closes the connection, and keeps the text before
// the first CRLF; an answer without a CRLF comes back whole, because find yields npos and substr
// then takes everything.
std::string statusLineOf(int port, const std::string& path)
{
    RawClient client(port);
    client.Send("GET " + path + " HTTP/1.0\r\n\r\n");
    const std::string answer = client.ReadAll();
    return answer.substr(0, answer.find("\r\n"));
}

// Only the file names of direct entries, not full paths or subfolder contents, so two snapshots of
// the same folder compare equal whenever the same names are present.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class FirstRun : public test::HeadlessFixture {
protected:
    // Runs before SetUp, so the picture exists even in a test that SetUp then skips.
    FirstRun() { WriteFile(album / "a.jpg", "jpeg"); }

    // The program as an unprivileged user: as root it runs as nobody, who is
    // given the folders `owned` with everything in them; any other user is
    // unprivileged already.
    ChildProcess unprivileged(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                              const std::vector<fs::path>& owned)
    {
        // Without root the program already runs unprivileged, and `owned` is ignored.
        if (::geteuid() != 0)
            return ChildProcess(program.string(), arguments, environment);
        // Each owned path and everything below it goes to nobody; a failed ASSERT in chownOrFail
        // returns only from chownOrFail, so the loop goes on with the test already marked failed.
        for (const fs::path& top : owned) {
            chownOrFail(top);
            if (fs::is_directory(top))
                for (const auto& entry : fs::recursive_directory_iterator(top))
                    chownOrFail(entry.path());
        }
        // setpriv sets real and effective uid and gid to 65534 and clears the supplementary
        // groups, so root's groups grant nothing, then starts the program with the caller's
        // arguments.
        std::vector<std::string> runner = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
        runner.insert(runner.end(), arguments.begin(), arguments.end());
        return ChildProcess("/usr/bin/setpriv", runner, environment);
    }

    static void chownOrFail(const fs::path& path) { ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path; }

    void SetUp() override
    {
        // Only root needs setpriv; any other user runs the program directly.
        if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv to run as somebody else";
    }

    fs::path album = dir / "album";
};

TEST_F(FirstRun, WithoutSettingsTheServerListensOn8080AndSavesIt)
{
    ChildProcess lumarind(program.string(), {"--headless", "--root", album.string()}, environment());
    // Waits for the listening line or for the process to end, so a failed start is seen at once
    // instead of after the whole wait.
    ASSERT_TRUE(WaitUntil([&] {
        return lumarind.output().find("Listening for") != std::string::npos || lumarind.waitForExit(0ms);
    })) << lumarind.output();
    // Port 8080 is the fixed default here, so a busy machine skips the test rather than failing
    // it.
    if (lumarind.output().find("Address and port are already in use") != std::string::npos)
        GTEST_SKIP() << "port 8080 is taken on this machine: " << lumarind.output();
    ASSERT_NE(lumarind.output().find("Listening for HTTP connections on 0.0.0.0:8080.\n"), std::string::npos)
        << lumarind.output();
    EXPECT_EQ(statusLineOf(8080, "/a.jpg"), "HTTP/1.1 200 OK");

    // The settings file is written on a clean SIGTERM exit; a file the program creates itself has
    // CRLF line ends, hence the \r\n around Port=8080.
    lumarind.signal(SIGTERM);
    ASSERT_EQ(lumarind.waitForExit(kExitTime), 0) << lumarind.output();
    EXPECT_NE(ReadFile(settings).find("\r\nPort=8080\r\n"), std::string::npos) << ReadFile(settings);
}

TEST_F(FirstRun, APortBelow1024IsExplainedToAnUnprivilegedUser)
{
    int firstUnprivileged = 1024;
    // The lowest port the kernel lets an unprivileged process bind; when it is 80 or less nobody
    // is refused port 80 and there is nothing to explain.
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> firstUnprivileged;
    if (firstUnprivileged <= 80)
        GTEST_SKIP() << "every user may listen on port 80 on this machine";

    // The whole test folder goes to nobody, so the refusal can come only from the port and not
    // from an unwritable settings file.
    ChildProcess lumarind = unprivileged({"--headless", "--root", album.string(), "--port", "80"}, environment(),
                                         {dir.path()});
    ASSERT_EQ(lumarind.waitForExit(kExitTime), 1) << lumarind.output();
    const std::string said = lumarind.output();
    EXPECT_NE(said.find("lumarind: Port 80 cannot be used: on this system, ports below 1024 need the "
                        "administrator's rights. Choose a port from 1024 up, such as 8080.\n"),
              std::string::npos)
        << said;
    // The explanation must replace the raw socket error, checked by the absence of that error's
    // number.
    EXPECT_EQ(said.find("10013"), std::string::npos) << "not the bare socket error: " << said;
}

// Installed where the user may not write: the album is the user's pictures
// folder, and the program's folder is neither served nor written into.
TEST_F(FirstRun, AnInstalledCopyWithoutARootServesThePicturesFolder)
{
    const fs::path home = dir / "home";
    WriteFile(home / "Pictures" / "a.jpg", "jpeg");
    const bool root = ::geteuid() == 0;
    // As root the program folder stays root's and is closed to nobody anyway; otherwise owner
    // write is taken away for the run.
    if (!root)
        fs::permissions(programDir, fs::perms::owner_write, fs::perm_options::remove);
    // Its destructor gives owner write back however the test ends, an early return from a failed
    // ASSERT included.
    struct RestoreWrite {
        fs::path folder;
        ~RestoreWrite() { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }
    } restore{programDir};
    const std::set<std::string> before = namesIn(programDir);

    std::vector<std::string> session = environment();
    session.push_back("HOME=" + home.string());
    // Points home and the config folder into the test, so the settings land in
    // home/.config/lumarind/vellisto.ini, read back after exit.
    session.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    // The test's folder and the home become nobody's; the program's folder stays root's.
    if (root)
        chownOrFail(dir.path());
    // No --root: the album must default to home/Pictures; port 0 lets the system pick one, read
    // back from the printed line.
    ChildProcess lumarind = unprivileged({"--headless", "--port", "0"}, session, {home});
    const int port = ListeningPort(lumarind);
    ASSERT_GT(port, 0) << lumarind.output();

    EXPECT_EQ(statusLineOf(port, "/a.jpg"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusLineOf(port, "/lumarind"), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(published(home / "Pictures"));

    lumarind.signal(SIGTERM);
    ASSERT_EQ(lumarind.waitForExit(kExitTime), 0) << lumarind.output();
    EXPECT_EQ(namesIn(programDir), before) << "nothing written into the program's folder";
    const std::string saved = ReadFile(home / ".config" / "lumarind" / "vellisto.ini");
    // The saved root ends in a slash, framed by CRLF line ends.
    EXPECT_NE(saved.find("\r\nroot=" + (home / "Pictures").string() + "/\r\n"), std::string::npos) << saved;
}

// Each copy has the settings file beside it: two albums on two ports.
TEST_F(FirstRun, CopiesWithTheirOwnSettingsServeTwoAlbumsAtOnce)
{
    // A second copy in its own folder has its own settings path, so the two count as separate
    // instances though they share the runtime folder from environment().
    const fs::path otherProgramDir = dir / "other";
    const fs::path otherAlbum = dir / "other-album";
    fs::create_directory(otherProgramDir);
    fs::copy_file(program, otherProgramDir / "lumarind");
    WriteFile(otherAlbum / "b.jpg", "jpeg");

    ChildProcess first(program.string(), {"--headless", "--root", album.string(), "--port", "0"}, environment());
    ChildProcess second((otherProgramDir / "lumarind").string(),
                        {"--headless", "--root", otherAlbum.string(), "--port", "0"}, environment());
    const int firstPort = ListeningPort(first);
    const int secondPort = ListeningPort(second);
    ASSERT_GT(firstPort, 0);
    ASSERT_GT(secondPort, 0);
    EXPECT_EQ(statusLineOf(firstPort, "/a.jpg"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusLineOf(firstPort, "/b.jpg"), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(statusLineOf(secondPort, "/b.jpg"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusLineOf(secondPort, "/a.jpg"), "HTTP/1.1 404 Not Found");

    // Same program path as the first, hence the same settings file: refused with exit 1 although
    // it asks for the other album and a fresh port.
    ChildProcess third(program.string(), {"--headless", "--root", otherAlbum.string(), "--port", "0"}, environment());
    EXPECT_EQ(third.waitForExit(kExitTime), 1);
    EXPECT_EQ(third.output(),
              "lumarind: Another copy of Lumarind already runs with the settings file " + settings.string() + ".\n");
    EXPECT_TRUE(published(album)) << "the first keeps its album";
    EXPECT_TRUE(published(otherAlbum)) << "and the second its own";
    // The refused third must leave the first copy answering.
    EXPECT_EQ(statusLineOf(firstPort, "/a.jpg"), "HTTP/1.1 200 OK");

    for (ChildProcess* copy : {&first, &second}) {
        copy->signal(SIGTERM);
        EXPECT_EQ(copy->waitForExit(kExitTime), 0) << copy->output();
    }
}

}  // namespace
}  // namespace lumarind
