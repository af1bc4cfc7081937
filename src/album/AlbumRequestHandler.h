#pragma once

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

private:
    TLmCustomHTTPServer& server_;
    AlbumLog& log_;
    const SettingsSnapshot& settings_;
    TLmMimeTable& mimeTable_;
};

}  // namespace lumarind
