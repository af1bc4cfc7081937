#pragma once

#include <functional>
#include <string>

#include "album/AlbumLog.h"
#include "album/AlbumPictures.h"
#include "album/ReservedPages.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"

namespace lumarind {

// What the album answers to every GET, POST and HEAD: a file of the root
// folder, a folder's index.html, the session page, a page for browsers under
// "/.lumarind/", or an error page; with the request log lines. The settings
// and the picture list are read anew, as one snapshot each, at every request.
class AlbumRequestHandler {
public:
    AlbumRequestHandler(TLmCustomHTTPServer& server, AlbumLog& log, const SettingsSnapshot& settings,
                        TLmMimeTable& mimeTable);

    // The pictures browsers see, published anew with each publish.
    AlbumPicturesSnapshot& Pictures() { return pictures_; }
    ReservedPages& Reserved() { return reserved_; }

    void HTTPServerCommandGet(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                              TLmHTTPResponseInfo& response);
    // Before a request's body is read: false, with the request logged and the
    // authentication-failed answer on the response, when its credentials
    // would be refused; true (nothing logged) otherwise.
    bool HTTPServerCheckRequest(TLmPeerThread& thread, TLmHTTPRequestInfo& request,
                                TLmHTTPResponseInfo& response);

private:
    void LogCommand(TLmPeerThread& thread, const TLmHTTPRequestInfo& request);
    // Runs an operation on the file being answered with; when it fails, the
    // reason goes to the log and the client gets a 500 page without it.
    bool RunFileOperation(TLmPeerThread& thread, const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                          const std::function<void()>& operation);
    // Answers with a file found for the request: its header alone for HEAD,
    // else the file or the range of it asked for, and the log line.
    void serveFile(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                   const std::string& file);
    // Streams an archive laid out for the request: its header alone for
    // HEAD; the log line names the document.
    void serveZip(TLmPeerThread& thread, TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                  const ZipLayout& layout);

    TLmCustomHTTPServer& server_;
    AlbumLog& log_;
    const SettingsSnapshot& settings_;
    TLmMimeTable& mimeTable_;
    AlbumPicturesSnapshot pictures_;
    ReservedPages reserved_;
};

}  // namespace lumarind
