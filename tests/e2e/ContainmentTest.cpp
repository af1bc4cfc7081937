// The real program keeps its answers inside the album folder: the root
// /x/Photos beside a folder /x/PHOTOS that differs from it only in letter
// case, with the root typed unnormalised in the settings file or given with
// --root.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "ChildProcess.h"
#include "HeadlessFixture.h"
#include "RawClient.h"
#include "TempDir.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::RawClient;
using test::ReadFile;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
namespace fs = std::filesystem;

// This is the body of a 403 reply; it is compared byte for byte, lone carriage return included.
constexpr std::string_view kAccessDeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";

// Builds dir/x/Photos as the root with a.jpg, a sibling dir/x/PHOTOS that differs from it only in
// case, and a file directly above the root. The binary is copied into its own folder, and the
// settings file is written into that folder later.
class ProgramContainment : public testing::Test {
protected:
    ProgramContainment()
    {
        fs::create_directory(programDir);
        fs::copy_file(LUMARIND_BIN, program);
        WriteFile(root / "a.jpg", "in the album");
        WriteFile(dir / "x" / "PHOTOS" / "secret.jpg", "beside the album");
        WriteFile(dir / "x" / "secret.txt", "above the album");
    }

    // Each test is its own desktop session, so copies in other tests never
    // count as a second instance.
    std::vector<std::string> environment() const { return {"XDG_RUNTIME_DIR=" + dir.str()}; }

    static int listeningPort(ChildProcess& lumarind)
    {
        return test::ListeningPort(lumarind);
    }

    TempDir dir;
    fs::path programDir = dir / "program";
    fs::path program = programDir / "lumarind";
    fs::path root = dir / "x" / "Photos";
};

TEST_F(ProgramContainment, TheSiblingFolderIsNeverServedWhateverWayTheRootIsGiven)
{
    // Requests inside the root get the file, /A.JPG included, so file names match regardless of
    // case. Every path that leaves the root gets the same 403 and page, whether its target exists
    // or not: by .., by backslashes, by percent-encoding or by naming the lower-case sibling.
    const struct {
        std::string target;
        std::string statusLine;
        std::string body;
    } cases[] = {
        {"/a.jpg", "HTTP/1.1 200 OK", "in the album"},
        {"/A.JPG", "HTTP/1.1 200 OK", "in the album"},
        {"/../PHOTOS/secret.jpg", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
        {"/..\\PHOTOS\\secret.jpg", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
        {"/%2e%2e%2fPHOTOS%2fsecret.jpg", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
        {"/../photos/secret.jpg", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
        // Existing or not, the same answer.
        {"/../secret.txt", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
        {"/../missing.txt", "HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)},
    };
    // The root is given two ways: in the settings file with a doubled slash, a ./ step and a
    // trailing slash, or by --root. Port=0 in both lets the system choose the port.
    const struct {
        const char* how;
        std::string settings;
        std::vector<std::string> arguments;
    } roots[] = {
        {"unnormalised in the settings file", "[internet]\nPort=0\nroot=" + dir.str() + "//x/./Photos/\n",
         {"--headless"}},
        {"with --root", "[internet]\nPort=0\n", {"--headless", "--root", root.string()}},
    };
    for (const auto& given : roots) {
        SCOPED_TRACE(given.how);
        WriteFile(programDir / "vellisto.ini", given.settings);
        ChildProcess lumarind(program.string(), given.arguments, environment());
        const int port = listeningPort(lumarind);
        ASSERT_NE(port, 0);
        // The program writes its album files into the root after it starts, and waiting for one
        // shows that setup is done. movielist.xml must then list only a.jpg, nothing from the
        // sibling.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(root / "flashobject.js"); })) << lumarind.output();
        EXPECT_EQ(ReadFile(root / "movielist.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MovieItemList>\r\n"
                  "<Item url=\"/a.jpg\" link=\"/a.jpg\" />\r\n</MovieItemList>\r\n");

        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            // Each request uses a new connection, read to its end, so every reply is checked on
            // its own.
            RawClient client(port);
            client.Send("GET " + c.target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            const std::string reply = client.ReadAll();
            // The status line is the text before the first CRLF, and the body is everything after
            // the blank line.
            const auto headerEnd = reply.find("\r\n\r\n");
            ASSERT_NE(headerEnd, std::string::npos) << reply;
            EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.statusLine);
            EXPECT_EQ(reply.substr(headerEnd + 4), c.body);
        }

        // SIGTERM must end the program with exit code 0 and remove the album files it wrote into
        // the root.
        lumarind.signal(SIGTERM);
        EXPECT_EQ(lumarind.waitForExit(20s), 0) << lumarind.output();
        EXPECT_FALSE(fs::exists(root / "movielist.xml")) << "the album files are removed from the root";
    }
}

}  // namespace
}  // namespace lumarind
