#pragma once

#include <string>
#include <vector>

#include "album/AlbumLog.h"
#include "http/TLmHTTPSession.h"

namespace lumarind {

// The sessions in the log, and the session list that mirrors the live ones.
// Both change only while the log is enabled, under LogLock.
class SessionLog {
public:
    explicit SessionLog(AlbumLog& log) : log_(log) {}

    // A session has started: its start time goes into its content.
    void HTTPServerSessionStart(TLmHTTPSession& session);
    // A session has ended: how long it lasted goes into the log.
    void HTTPServerSessionEnd(TLmHTTPSession& session);
    // Adds the identifier to the session list, or removes it when listed.
    void ToggleSessionEntry(const std::string& id);

    // The session list.
    std::vector<std::string> Entries() const;
    void Clear();

private:
    AlbumLog& log_;
    std::vector<std::string> entries_;
};

}  // namespace lumarind
