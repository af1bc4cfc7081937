#pragma once

#include <condition_variable>
#include <mutex>

#include "tcp/TLmThread.h"

namespace lumarind {

class TLmHTTPCustomSessionList;

// Ends idle sessions once a second while the server is active with sessions
// on, at batch priority; when told to end, it ends all the remaining ones at
// normal priority.
class TLmHTTPSessionCleanerThread : public TLmThread {
public:
    explicit TLmHTTPSessionCleanerThread(TLmHTTPCustomSessionList& sessionList);

    // Marks the thread terminated and cuts its current wait short, so that a
    // switch-off does not wait out the second.
    void Stop();

protected:
    void RunStep() override;
    void FinishRun() override;

private:
    TLmHTTPCustomSessionList& sessionList_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace lumarind
