#include "album/AlbumRequestHandler.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "album/AlbumTexts.h"
#include "album/FullPath.h"
#include "album/SessionPages.h"
#include "http/HttpConstants.h"
#include "tcp/ELmException.h"
#include "tcp/TLmIOHandlerSocket.h"
#include "tcp/TLmPeerThread.h"
#include "tcp/TextUtil.h"
#include "tcp/UniqueFd.h"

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

void denyAccess(TLmHTTPResponseInfo& response)
{
    response.SetStatusCode(kStatusForbidden);
    response.ContentText = album_texts::kAccessDeniedPage;
}

}  // namespace

AlbumRequestHandler::AlbumRequestHandler(TLmCustomHTTPServer& server, AlbumLog& log,
                                         const SettingsSnapshot& settings, TLmMimeTable& mimeTable)
    : server_(server), log_(log), settings_(settings), mimeTable_(mimeTable)
{
}

void AlbumRequestHandler::HTTPServerCommandGet(TLmPeerThread& AThread, TLmHTTPRequestInfo& ARequestInfo,
                                               TLmHTTPResponseInfo& AResponseInfo)
{
    const auto settings = settings_.Current();
    const Peer peer = peerOf(AThread);
    log_.AddLogLine(texts::kCommandReceived, {ARequestInfo.Command, ARequestInfo.Document, peer.ip, peer.port});

    if (settings->authentication &&
        (ARequestInfo.AuthUserName != settings->username || ARequestInfo.AuthPassword != settings->password)) {
        AResponseInfo.ContentText = texts::kAuthenticationFailedPage;
        AResponseInfo.Realm = texts::kRealm;
        return;
    }
    if (settings->manageSessions)
        TrackSessionVisit(server_, AThread, ARequestInfo, AResponseInfo);
    if (StartsWithText(ARequestInfo.Document, texts::kSessionPagePrefix)) {
        BuildSessionPage(ARequestInfo, AResponseInfo);
        return;
    }

    // Containment is decided on the lexical path, before the disk is asked
    // anything: outside the root the answer is the same whether or not a file
    // is there.
    const std::string root = AlbumRoot(settings->root);
    const std::string localPath = FullPath(root + ARequestInfo.Document);
    if (!InsideRoot(localPath, root)) {
        denyAccess(AResponseInfo);
        return;
    }
    std::optional<FoundEntry> found = FindWithoutCase(root, localPath);
    if (found && found->type == EntryType::Folder)
        found = FindWithoutCase(root, FullPath(found->path + std::string(texts::kIndexPage)));
    if (!found || found->type != EntryType::File) {
        AResponseInfo.SetStatusCode(kStatusNotFound);
        AResponseInfo.ContentText = Format(kErrorPagePattern, {AResponseInfo.StatusText});
        return;
    }
    // What is opened is the path found on disk: it must lie in the root too.
    if (!InsideRoot(found->path, root)) {
        denyAccess(AResponseInfo);
        return;
    }

    const std::string& file = found->path;
    AResponseInfo.ContentType = mimeTable_.MimeTypeOf(file);
    if (SameText(ARequestInfo.Command, "HEAD")) {
        AResponseInfo.SetStatusCode(kDefaultStatusCode);
        AResponseInfo.SetContentLength(sizeOf(file));
        return;
    }
    const std::int64_t sent = server_.SendFile(AThread, AResponseInfo, file);
    if (log_.LogEnabled.load(std::memory_order_relaxed))  // the size is taken for the line only
        log_.AddLogLine(texts::kServingFile, {file, sent, currentSize(file), peer.ip, peer.port});
}

}  // namespace lumarind
