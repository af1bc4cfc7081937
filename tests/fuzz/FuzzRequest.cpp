// libFuzzer target: a connection's bytes through the HTTP engine and the album
// handler, as a browser (or anyone) could send them: the request line, the
// header block, the target and its document, parameters, cookies and Basic
// credentials (judged before a body too, with authentication on for some
// inputs), body framing, sessions, and the files of a small album.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeIOHandler.h"
#include "album/AlbumLog.h"
#include "album/AlbumRequestHandler.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "tcp/TLmTCPServerConnection.h"

namespace {

using namespace lumarind;

constexpr std::string_view kSecret = "bytes of a file outside the album";

// Lets the fuzzer drive one connection without sockets or threads.
class FuzzedServer : public TLmHTTPServer {
public:
    using TLmHTTPServer::ExecutePeer;
};

struct Album {
    Album()
    {
        root = std::filesystem::temp_directory_path() / "lumarind-fuzz-album";
        std::filesystem::create_directories(root / "Sub");
        std::ofstream(root / "index.html") << "<html>album</html>";
        std::ofstream(root / "Sub" / "Pic.JPG") << "jpeg bytes";
        std::ofstream(root / "empty.jpg");
        // Beside the root, differing from it only in letter case: never served.
        std::filesystem::create_directories(root.parent_path() / "LUMARIND-FUZZ-ALBUM");
        std::ofstream(root.parent_path() / "LUMARIND-FUZZ-ALBUM" / "secret.jpg") << kSecret;
        values.root = root.string();
        values.authentication = false;
        values.manageSessions = true;
        settings.Publish(values);
        log.LogEnabled = true;
        server.SetSessionState(true);
        server.AutoStartSession = true;
        server.SessionTimeOut = 1000;
        server.OnCommandGet = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                     TLmHTTPResponseInfo& response) {
            handler.HTTPServerCommandGet(thread, request, response);
        };
        server.OnCheckRequest = [this](TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                       TLmHTTPResponseInfo& response) {
            return handler.HTTPServerCheckRequest(thread, request, response);
        };
    }

    void RequireAuthentication(bool on)
    {
        if (values.authentication == on)
            return;
        values.authentication = on;
        settings.Publish(values);
    }

    std::filesystem::path root;
    AlbumSettings values;  // empty user name and password
    AlbumLog log{[](std::string_view) {}};
    SettingsSnapshot settings;
    TLmMimeTable mimeTable{true, "/nonexistent"};
    FuzzedServer server;
    AlbumRequestHandler handler{server, log, settings, mimeTable};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Album album;
    album.RequireAuthentication(size % 3 == 0);
    auto input = std::make_unique<test::FakeIOHandler>(std::string(reinterpret_cast<const char*>(data), size));
    input->OpenHandler();
    // Alternate between the whole input at once and a few bytes per read.
    input->BytesPerRead = size % 2 == 0 ? SIZE_MAX : 7;
    auto connection = std::make_unique<TLmTCPServerConnection>(&album.server);
    connection->SetIOHandler(input.get());  // kept here, to look at what was sent
    auto thread = MakeThread<TLmPeerThread>();
    thread->SetPeerConnection(std::move(connection));
    try {
        album.server.ExecutePeer(*thread);
    } catch (const std::exception&) {
        // What a bad request ends with: the connection closes.
    }
    album.server.SessionList().ClearSessions();
    // A request that holds the secret's words may have them echoed back (a
    // page naming the document asked for); otherwise they can only come from
    // the file outside the root.
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    if (input->SentText().find(kSecret) != std::string::npos && request.find(kSecret) == std::string_view::npos)
        __builtin_trap();  // a file outside the root went out
    return 0;
}
