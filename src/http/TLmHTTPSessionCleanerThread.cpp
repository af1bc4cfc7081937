#include "http/TLmHTTPSessionCleanerThread.h"

#include <chrono>

#include "http/HttpConstants.h"
#include "http/TLmHTTPSessionList.h"

namespace lumarind {

TLmHTTPSessionCleanerThread::TLmHTTPSessionCleanerThread(TLmHTTPCustomSessionList& sessionList)
    : sessionList_(sessionList)
{
    // Its once-a-second purge must not take the processor from a request; the
    // nearest to an idle class that an unprivileged program can leave again.
    SetPriority(TLmThreadPriority::Batch);
}

void TLmHTTPSessionCleanerThread::Stop()
{
    SetPriority(TLmThreadPriority::Normal);  // the switch-off waits for the final purge
    MarkTerminated();
    const std::lock_guard guard(wakeLock_);
    stopping_ = true;
    wake_.notify_all();
}

void TLmHTTPSessionCleanerThread::RunStep()
{
    {
        std::unique_lock lock(wakeLock_);
        wake_.wait_for(lock, std::chrono::milliseconds(kSessionCleanerInterval), [this] { return stopping_; });
    }
    sessionList_.PurgeSessions(Terminated());
}

void TLmHTTPSessionCleanerThread::FinishRun()
{
    sessionList_.PurgeSessions(true);
}

}  // namespace lumarind
