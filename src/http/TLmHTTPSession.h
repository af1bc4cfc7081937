#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "http/NameValueList.h"

namespace lumarind {

class TLmHTTPCustomSessionList;

// One browser's session: its identifier, the address that opened it, and a
// name=value Content for the request handlers, guarded by the session's own
// lock. Held through std::shared_ptr by its list and by every request that
// uses it, so a session that ends meanwhile stays valid for those requests.
class TLmHTTPSession {
public:
    using Clock = std::chrono::steady_clock;

    // A session supplied by a handler: no identifier or address yet.
    explicit TLmHTTPSession(TLmHTTPCustomSessionList* owner);
    TLmHTTPSession(TLmHTTPCustomSessionList* owner, std::string sessionId, std::string remoteAddress);
    TLmHTTPSession(const TLmHTTPSession&) = delete;
    TLmHTTPSession& operator=(const TLmHTTPSession&) = delete;

    // Content's lock, held while the handler reads or changes Content.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }

    NameValueList Content;
    const std::string SessionID;
    const std::string RemoteAddress;

    // Whether the time since the last access exceeds the owner's timeout.
    // Read under the list's lock, like LastAccess.
    bool IsIdleTooLong(Clock::time_point now) const;
    Clock::time_point LastAccess;

    // Raises the owner's OnSessionEnd, once in the session's life, whichever
    // way it ends; false when it had ended already.
    bool SignalEnd();
    bool Ended() const { return ended_; }

    // The list that holds the session and raises its events; none once ended.
    TLmHTTPCustomSessionList* Owner() const { return owner_; }
    void ClearOwner() { owner_ = nullptr; }

private:
    std::mutex lock_;
    std::atomic<TLmHTTPCustomSessionList*> owner_;
    std::atomic<bool> ended_{false};
};

}  // namespace lumarind
