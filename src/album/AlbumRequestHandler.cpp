#include "album/AlbumRequestHandler.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "album/AlbumTexts.h"
#include "album/FullPath.h"
#include "album/SessionPages.h"
#include "http/HttpConstants.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmPeerThread.h"
#include "tcp/TLmTCPConnection.h"
#include "base/TextUtil.h"
#include "base/UniqueFd.h"

namespace lumarind {

namespace texts = album_texts;

namespace {

struct Peer {
    std::string ip;
    int port = 0;
};

Peer peerOf(TLmPeerThread& thread)
{
    const TLmIOHandlerSocket* socket = thread.PeerConnection() ? thread.PeerConnection()->SocketHandler() : nullptr;
    if (!socket || !socket->SocketBinding())
        return {};
    return {socket->SocketBinding()->RemoteIP, socket->SocketBinding()->RemotePort};
}

// The size of the file, found by opening it as a download would.
std::int64_t sizeOf(const std::string& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0)
        throw ELmException(Format(kCannotOpenFile, {path, std::strerror(errno)}));
    return info.st_size;
}

// The file's size as it is now, or 0 when it is gone.
std::int64_t currentSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// Whether the request may be answered: always without authentication, else
// only with exactly the configured credentials, given in a usable form.
bool authenticated(const AlbumSettings& settings, const TLmHTTPRequestInfo& request)
{
    return !settings.authentication || (!request.AuthorizationUnusable && request.AuthUserName == settings.username &&
                                        request.AuthPassword == settings.password);
}

void refuseCredentials(TLmHTTPResponseInfo& response)
{
    response.ContentText = texts::kAuthenticationFailedPage;
    response.Realm = texts::kRealm;
}

void denyAccess(TLmHTTPResponseInfo& response)
{
    response.SetStatusCode(kStatusForbidden);
    response.ContentText = album_texts::kAccessDeniedPage;
}

}  // namespace

AlbumRequestHandler::AlbumRequestHandler(TLmCustomHTTPServer& server, AlbumLog& log,
                                         const SettingsSnapshot& settings, TLmMimeTable& mimeTable)
    : server_(server), log_(log), settings_(settings), mimeTable_(mimeTable), reserved_(settings, pictures_)
{
}

void AlbumRequestHandler::HTTPServerCommandGet(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                               TLmHTTPResponseInfo& response)
{
    const auto settings = settings_.Current();
    LogCommand(thread, request);

    if (!authenticated(*settings, request)) {
        refuseCredentials(response);
        return;
    }
    if (settings->manageSessions)
        TrackSessionVisit(server_, thread, request, response);
    if (StartsWithText(request.Document, texts::kSessionPagePrefix)) {
        BuildSessionPage(request, response);
        return;
    }

    // Containment is decided on the lexical path, before the disk is asked
    // anything: outside the root the answer is the same whether or not a file
    // is there.
    const std::string root = AlbumRoot(settings->root);
    const std::string localPath = FullPath(root + request.Document);
    // With the gallery as the album's page, only the album's own address
    // shows it: index.html and every folder keep answering from the disk.
    const bool galleryAtRoot = settings->page == AlbumPage::Gallery && request.Document == "/";
    if (const auto reserved = galleryAtRoot ? std::optional<std::string>("") : ReservedPages::ReservedPart(localPath, root)) {
        if (const auto zip = reserved_.AlbumZip(*reserved, response)) {
            serveZip(thread, request, response, *zip);
            return;
        }
        if (const auto file = reserved_.Answer(request, response, *reserved))
            serveFile(thread, request, response, *file);
        return;
    }
    if (!InsideRoot(localPath, root)) {
        denyAccess(response);
        return;
    }
    std::optional<FoundEntry> found = FindWithoutCase(root, localPath);
    if (found && found->type == EntryType::Folder)
        found = FindWithoutCase(root, FullPath(found->path + std::string(texts::kIndexPage)));
    if (!found || found->type != EntryType::File) {
        response.SetStatusCode(kStatusNotFound);
        response.ContentText = Format(kErrorPagePattern, {response.StatusText});
        return;
    }
    // What is opened is the path found on disk: it must lie in the root too.
    if (!InsideRoot(found->path, root)) {
        denyAccess(response);
        return;
    }
    response.ContentType = mimeTable_.MimeTypeOf(found->path);
    serveFile(thread, request, response, found->path);
}

void AlbumRequestHandler::serveFile(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                    TLmHTTPResponseInfo& response, const std::string& file)
{
    if (SameText(request.Command, "HEAD")) {
        response.SetStatusCode(kDefaultStatusCode);
        RunFileOperation(thread, request, response, [&] { response.SetContentLength(sizeOf(file)); });
        return;
    }
    // A part of a file lets a download resume or a player seek. With If-Range
    // the client wants the part only if the file is unchanged, which without
    // a validator cannot be told, so it gets the whole file.
    const std::string range = request.HeaderLines.ValueOf(kHeaderIfRange).empty()
                                  ? request.HeaderLines.ValueOf(kHeaderRange)
                                  : std::string();
    std::int64_t sent = 0;
    if (!RunFileOperation(thread, request, response,
                          [&] { sent = server_.SendFileRange(thread, response, file, range); }))
        return;
    if (log_.LogEnabled.load(std::memory_order_relaxed)) {  // the size is taken for the line only
        const Peer peer = peerOf(thread);
        log_.AddLogLine(texts::kServingFile, {file, sent, currentSize(file), peer.ip, peer.port});
    }
}

void AlbumRequestHandler::serveZip(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                   TLmHTTPResponseInfo& response, const ZipLayout& layout)
{
    if (SameText(request.Command, "HEAD"))
        return;
    // Headers go out between the files' bytes, each telling the socket that
    // the file follows, so a small picture shares segments with its header.
    class ConnectionSink : public ZipSink {
    public:
        explicit ConnectionSink(TLmTCPConnection& connection) : connection_(connection) {}
        void Bytes(std::string_view bytes) override
        {
            connection_.WriteBytes(bytes.data(), bytes.size());
            sent += static_cast<std::int64_t>(bytes.size());
        }
        void File(int fileHandle, std::uint64_t size) override
        {
            sent += connection_.WriteFileContents(fileHandle, static_cast<std::int64_t>(size));
        }
        std::int64_t sent = 0;

    private:
        TLmTCPConnection& connection_;
    };
    ConnectionSink sink(*response.PeerConnection);
    // A file that changes size meanwhile ends the connection early: the
    // length was promised, and the client sees an incomplete download.
    const bool completed = RunFileOperation(thread, request, response, [&] {
        response.SendHeader();
        WriteZip(layout, sink);
    });
    if (completed && log_.LogEnabled.load(std::memory_order_relaxed)) {
        const Peer peer = peerOf(thread);
        log_.AddLogLine(texts::kServingFile,
                        {request.Document, sink.sent, static_cast<std::int64_t>(layout.Size()), peer.ip, peer.port});
    }
}

bool AlbumRequestHandler::HTTPServerCheckRequest(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                                 TLmHTTPResponseInfo& response)
{
    if (authenticated(*settings_.Current(), request))
        return true;
    LogCommand(thread, request);
    refuseCredentials(response);
    return false;
}

void AlbumRequestHandler::LogCommand(TLmPeerThread& thread, const TLmHTTPRequestInfo& request)
{
    const Peer peer = peerOf(thread);
    log_.AddLogLine(texts::kCommandReceived, {request.Command, request.Document, peer.ip, peer.port});
}

bool AlbumRequestHandler::RunFileOperation(TLmPeerThread& thread, const TLmHTTPRequestInfo& request,
                                           TLmHTTPResponseInfo& response, const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const ELmSocketError&) {
        throw;  // the client went away: the engine ends the connection
    } catch (const std::exception& error) {
        const Peer peer = peerOf(thread);
        log_.AddLogLine(texts::kFileFailed, {request.Document, peer.ip, peer.port, error.what()});
        if (response.HeaderWritten) {
            response.SetCloseAfterResponse(true);  // too late for another answer: the connection just ends
            return false;
        }
        response.SetStatusCode(kStatusInternalServerError);
        response.ContentType = kDefaultContentType;
        response.SetContentLength(kUnknownContentLength);
        response.ContentText = texts::kFileFailedPage;
        return false;
    }
}

}  // namespace lumarind
