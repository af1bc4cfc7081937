#pragma once

#include <functional>
#include <string>

#include "album/AlbumLog.h"
#include "album/SettingsSnapshot.h"
#include "http/TLmCustomHTTPServer.h"
#include "http/TLmMimeTable.h"

namespace lumarind {

// What the album answers to every GET, POST and HEAD: a file of the root
// folder, a folder's index.html, the session page, or an error page; with
// the request log lines. Keeps no state: the settings are read anew, as one
// snapshot, at every request.
class AlbumRequestHandler {
public:
    AlbumRequestHandler(TLmCustomHTTPServer& server, AlbumLog& log, const SettingsSnapshot& settings,
                        TLmMimeTable& mimeTable);

    void HTTPServerCommandGet(TLmPeerThread& AThread, TLmHTTPRequestInfo& ARequestInfo,
                              TLmHTTPResponseInfo& AResponseInfo);
    // Before a request's body is read: false, with the request logged and the
    // authentication-failed answer on the response, when its credentials
    // would be refused; true (nothing logged) otherwise.
    bool HTTPServerCheckRequest(TLmPeerThread& AThread, TLmHTTPRequestInfo& ARequestInfo,
                                TLmHTTPResponseInfo& AResponseInfo);

private:
    void LogCommand(TLmPeerThread& thread, const TLmHTTPRequestInfo& request);
    // Runs an operation on the file being answered with; when it fails, the
    // reason goes to the log and the client gets a 500 page without it.
    bool RunFileOperation(TLmPeerThread& thread, const TLmHTTPRequestInfo& request, TLmHTTPResponseInfo& response,
                          const std::function<void()>& operation);

    TLmCustomHTTPServer& server_;
    AlbumLog& log_;
    const SettingsSnapshot& settings_;
    TLmMimeTable& mimeTable_;
};

}  // namespace lumarind
