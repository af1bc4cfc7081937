#include "http/TLmHTTPSessionCleanerThread.h"

#include <chrono>

#include "http/HttpConstants.h"
#include "http/TLmHTTPSessionList.h"

namespace lumarind {

TLmHTTPSessionCleanerThread::TLmHTTPSessionCleanerThread(TLmHTTPCustomSessionList& sessionList)
    : sessionList_(sessionList)
{
}

void TLmHTTPSessionCleanerThread::Stop()
{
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
