// What the album answers for paths that lead out of the root folder, whatever
// way the root was typed: the root /x/Photos beside a folder /x/PHOTOS that
// differs from it only in letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "LoopbackBinding.h"
#include "RawClient.h"
#include "TempDir.h"
#include "album/AlbumLog.h"
#include "album/AlbumRequestHandler.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"

namespace lumarind::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kAccessDeniedPage =
    "<html><head><title>Error</title></head><body><h1>Access denied</h1>\r"
    "You do not have sufficient priviligies to access this document.</body></html>";
constexpr std::string_view kNotFoundPage =
    "<html><head><title>Error</title></head><body><h1>Not Found</h1></body></html>";

struct Answer {
    std::string statusLine;
    std::string body;
};

Answer answerOf(const std::string& reply)
{
    const auto lineEnd = reply.find("\r\n");
    const auto headerEnd = reply.find("\r\n\r\n");
    if (lineEnd == std::string::npos || headerEnd == std::string::npos)
        return {reply, ""};
    return {reply.substr(0, lineEnd), reply.substr(headerEnd + 4)};
}

class Containment : public testing::Test {
protected:
    Containment()
    {
        WriteFile(root / "a.jpg", "in the album");
        WriteFile(root / "Sub" / "index.html", "<html>sub</html>");
        WriteFile(dir / "x" / "PHOTOS" / "secret.jpg", "beside the album");
        WriteFile(dir / "x" / "secret.txt", "above the album");
        // Links the owner placed in the album, to pictures kept elsewhere.
        WriteFile(dir / "elsewhere" / "linked.jpg", "kept elsewhere");
        fs::create_symlink(dir / "elsewhere" / "linked.jpg", root / "outside.jpg");
        fs::create_directory_symlink(dir / "elsewhere", root / "linked");
        useRoot(root.string());

        AddLoopbackBinding(server);
        server.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                     TLmHTTPResponseInfo& response) {
            handler.HTTPServerCommandGet(thread, request, response);
        };
        server.SetActive(true);
        port = server.Bindings()[0].Port;
    }

    ~Containment() override { server.Shutdown(); }

    void useRoot(std::string text)
    {
        AlbumSettings values;
        values.root = std::move(text);
        settings.Publish(values);
    }

    Answer Request(std::string_view method, std::string_view target)
    {
        RawClient client(port);
        client.Send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n\r\n");
        return answerOf(client.ReadAll());
    }

    TempDir dir;
    const fs::path root = dir / "x" / "Photos";
    TLmMimeTable mimeTable{true, "/nonexistent"};
    AlbumLog log{[](std::string_view) {}};
    SettingsSnapshot settings;
    AlbumRequestHandler handler{server, log, settings, mimeTable};
    int port = 0;
    TLmHTTPServer server;  // last: its threads use the members above
};

const Answer kDenied{"HTTP/1.1 403 Forbidden", std::string(kAccessDeniedPage)};
const Answer kNotFound{"HTTP/1.1 404 Not Found", std::string(kNotFoundPage)};

Answer served(std::string body)
{
    return {"HTTP/1.1 200 OK", std::move(body)};
}

TEST_F(Containment, NothingOutsideTheRootIsServedOrProbedWhateverWayTheRootWasTyped)
{
    const struct {
        std::string target;
        Answer answer;
    } cases[] = {
        {"/a.jpg", served("in the album")},
        {"/A.JPG", served("in the album")},
        {"/Sub/", served("<html>sub</html>")},
        {"/../Photos/a.jpg", served("in the album")},  // out and back in, on the path alone
        // The sibling differing only in case, by every spelling of "..".
        {"/../PHOTOS/secret.jpg", kDenied},
        {"/..\\PHOTOS\\secret.jpg", kDenied},
        {"/%2e%2e%2fPHOTOS%2fsecret.jpg", kDenied},
        {"/..%5cPHOTOS%5csecret.jpg", kDenied},
        {"/Sub/../../PHOTOS/secret.jpg", kDenied},
        {"/../photos/a.jpg", kDenied},  // the root's own name is never matched without case
        {"/../PHOTOS/secret.jpg\0"s, kDenied},
        // Outside, the answer does not say whether a file is there.
        {"/../secret.txt", kDenied},
        {"/../missing.txt", kDenied},
        {"/../PHOTOS/missing.jpg", kDenied},
        {"/../../../../../../etc/passwd", kDenied},
        {"/a.jpg\0.txt"s, kNotFound},
        {"/missing.jpg", kNotFound},
        // The owner's links may lead out of the root.
        {"/outside.jpg", served("kept elsewhere")},
        {"/LINKED/linked.jpg", served("kept elsewhere")},
    };
    for (const std::string& rootText :
         {root.string(), root.string() + "/", dir.str() + "//x/./Photos/", dir.str() + "/x/Photos/.",
          dir.str() + "/x/Sub/../Photos"}) {
        useRoot(rootText);
        for (const auto& c : cases) {
            SCOPED_TRACE("root " + rootText + ", target " + c.target);
            const Answer answer = Request("GET", c.target);
            EXPECT_EQ(answer.statusLine, c.answer.statusLine);
            EXPECT_EQ(answer.body, c.answer.body);
            EXPECT_EQ(Request("HEAD", c.target).statusLine, c.answer.statusLine);
        }
    }
}

TEST_F(Containment, ARootSpeltInAnotherCaseThanOnDiskServesNothing)
{
    useRoot((dir / "x" / "photos").string());
    EXPECT_EQ(Request("GET", "/a.jpg").statusLine, kNotFound.statusLine);
    EXPECT_EQ(Request("GET", "/secret.jpg").statusLine, kNotFound.statusLine);
    EXPECT_EQ(Request("GET", "/../PHOTOS/secret.jpg").statusLine, kDenied.statusLine);
}

}  // namespace
}  // namespace lumarind::test
