#include "http/TLmHTTPSession.h"

#include "http/TLmHTTPSessionList.h"

namespace lumarind {

TLmHTTPSession::TLmHTTPSession(TLmHTTPCustomSessionList* owner) : LastAccess(), owner_(owner) {}

TLmHTTPSession::TLmHTTPSession(TLmHTTPCustomSessionList* owner, std::string sessionId, std::string remoteAddress)
    : SessionID(std::move(sessionId)), RemoteAddress(std::move(remoteAddress)), LastAccess(Clock::now()),
      owner_(owner)
{
}

bool TLmHTTPSession::IsIdleTooLong(Clock::time_point now) const
{
    const TLmHTTPCustomSessionList* owner = owner_;
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - LastAccess);
    return owner && idle.count() > owner->SessionTimeout;
}

bool TLmHTTPSession::SignalEnd()
{
    if (ended_.exchange(true))
        return false;
    if (TLmHTTPCustomSessionList* owner = owner_; owner && owner->OnSessionEnd)
        owner->OnSessionEnd(*this);
    return true;
}

}  // namespace lumarind
