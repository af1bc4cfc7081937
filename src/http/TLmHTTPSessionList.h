#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/TLmHTTPSession.h"

namespace lumarind {

using TLmSessionEvent = std::function<void(TLmHTTPSession& Sender)>;

// The server's sessions. OnSessionEnd may run with the list's lock held, so
// its handler must not call the list's operations.
class TLmHTTPCustomSessionList {
public:
    virtual ~TLmHTTPCustomSessionList() = default;

    int SessionTimeout = 0;  // milliseconds of idleness after which a session ends
    TLmSessionEvent OnSessionStart;
    TLmSessionEvent OnSessionEnd;

    // Ends one session whatever ended it first: a handler, CloseSession.
    virtual void EndSession(const std::shared_ptr<TLmHTTPSession>& session) = 0;
    virtual void RemoveSession(const TLmHTTPSession& session) = 0;
    // Ends every session and empties the list.
    virtual void ClearSessions() = 0;
    // Ends every session (all) or the ones idle too long.
    virtual void PurgeSessions(bool all) = 0;
    // A new session with an identifier not used by another of that address.
    virtual std::shared_ptr<TLmHTTPSession> NewUniqueSession(const std::string& remoteAddress) = 0;
    virtual std::shared_ptr<TLmHTTPSession> NewSession(const std::string& remoteAddress,
                                                       const std::string& sessionId) = 0;
    // The first session with that identifier (and that address, unless empty),
    // both compared without regard to case; finding it counts as an access.
    virtual std::shared_ptr<TLmHTTPSession> FindSession(std::string_view sessionId,
                                                        std::string_view remoteAddress) = 0;
    virtual void AddSession(std::shared_ptr<TLmHTTPSession> session) = 0;
};

// The sessions in one lock-protected list, searched in order.
class TLmHTTPDefaultSessionList : public TLmHTTPCustomSessionList {
public:
    TLmHTTPDefaultSessionList();
    ~TLmHTTPDefaultSessionList() override;
    TLmHTTPDefaultSessionList(const TLmHTTPDefaultSessionList&) = delete;
    TLmHTTPDefaultSessionList& operator=(const TLmHTTPDefaultSessionList&) = delete;

    void EndSession(const std::shared_ptr<TLmHTTPSession>& session) override;
    void RemoveSession(const TLmHTTPSession& session) override;
    void ClearSessions() override;
    void PurgeSessions(bool all) override;
    std::shared_ptr<TLmHTTPSession> NewUniqueSession(const std::string& remoteAddress) override;
    std::shared_ptr<TLmHTTPSession> NewSession(const std::string& remoteAddress,
                                               const std::string& sessionId) override;
    std::shared_ptr<TLmHTTPSession> FindSession(std::string_view sessionId,
                                                std::string_view remoteAddress) override;
    void AddSession(std::shared_ptr<TLmHTTPSession> session) override;

    std::size_t Count() const;

private:
    // With the lock held: signal, unlink from the list, forget the owner.
    void endLocked(std::size_t index);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TLmHTTPSession>> sessions_;
};

}  // namespace lumarind
