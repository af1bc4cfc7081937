#include "http/TLmHTTPSessionList.h"

#include <algorithm>

#include "http/SessionIdentifier.h"
#include "base/TextUtil.h"

namespace lumarind {

TLmHTTPDefaultSessionList::TLmHTTPDefaultSessionList()
{
    sessions_.reserve(128);
}

TLmHTTPDefaultSessionList::~TLmHTTPDefaultSessionList()
{
    ClearSessions();
}

void TLmHTTPDefaultSessionList::endLocked(std::size_t index)
{
    const std::shared_ptr<TLmHTTPSession> session = std::move(sessions_[index]);
    sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(index));
    session->SignalEnd();
    session->ClearOwner();
}

void TLmHTTPDefaultSessionList::EndSession(const std::shared_ptr<TLmHTTPSession>& session)
{
    // Signalled without the list's lock: the handler that ends a session may
    // be its request's own, and OnSessionEnd may take other locks.
    if (session->SignalEnd())
        RemoveSession(*session);
    session->ClearOwner();
}

void TLmHTTPDefaultSessionList::RemoveSession(const TLmHTTPSession& session)
{
    const std::lock_guard guard(lock_);
    const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const auto& held) { return held.get() == &session; });
    if (it != sessions_.end())
        sessions_.erase(it);
}

void TLmHTTPDefaultSessionList::ClearSessions()
{
    PurgeSessions(true);
    const std::lock_guard guard(lock_);
    sessions_.shrink_to_fit();
    sessions_.reserve(128);
}

void TLmHTTPDefaultSessionList::PurgeSessions(bool all)
{
    const std::lock_guard guard(lock_);
    const auto now = TLmHTTPSession::Clock::now();
    for (std::size_t i = sessions_.size(); i-- > 0;)
        if (all || sessions_[i]->IsIdleTooLong(now))
            endLocked(i);
}

std::shared_ptr<TLmHTTPSession> TLmHTTPDefaultSessionList::NewUniqueSession(const std::string& remoteAddress)
{
    std::string id = NewSessionIdentifier();
    while (FindSession(id, remoteAddress))
        id = NewSessionIdentifier();
    return NewSession(remoteAddress, id);
}

std::shared_ptr<TLmHTTPSession> TLmHTTPDefaultSessionList::NewSession(const std::string& remoteAddress,
                                                                      const std::string& sessionId)
{
    auto session = std::make_shared<TLmHTTPSession>(this, sessionId, remoteAddress);
    if (OnSessionStart)
        OnSessionStart(*session);
    const std::lock_guard guard(lock_);
    sessions_.push_back(session);
    return session;
}

std::shared_ptr<TLmHTTPSession> TLmHTTPDefaultSessionList::FindSession(std::string_view sessionId,
                                                                       std::string_view remoteAddress)
{
    const std::lock_guard guard(lock_);
    for (const auto& session : sessions_) {
        if (SameText(session->SessionID, sessionId) &&
            (remoteAddress.empty() || SameText(session->RemoteAddress, remoteAddress))) {
            session->LastAccess = TLmHTTPSession::Clock::now();
            return session;
        }
    }
    return nullptr;
}

void TLmHTTPDefaultSessionList::AddSession(std::shared_ptr<TLmHTTPSession> session)
{
    const std::lock_guard guard(lock_);
    sessions_.push_back(std::move(session));
}

std::size_t TLmHTTPDefaultSessionList::Count() const
{
    const std::lock_guard guard(lock_);
    return sessions_.size();
}

}  // namespace lumarind
