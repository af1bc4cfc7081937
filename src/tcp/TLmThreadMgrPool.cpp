#include "tcp/TLmThreadMgrPool.h"

#include <algorithm>

namespace lumarind {

TLmThreadMgrPool::~TLmThreadMgrPool()
{
    std::vector<TLmThreadPtr> pooled;
    {
        const std::lock_guard lock(lock_);
        pooled.swap(pooled_);
        idle_.clear();
    }
    // Destroying a thread marks it terminated, wakes it if parked and waits
    // for its body; a body that still reports to this manager meanwhile finds
    // it alive, as the members go only after this.
    pooled.clear();
}

TLmThread* TLmThreadMgrPool::AcquireThread()
{
    {
        const std::lock_guard lock(lock_);
        if (!idle_.empty()) {
            TLmThread* thread = idle_.back();
            idle_.pop_back();
            return thread;
        }
        if (pooled_.size() < poolSize_) {
            TLmThreadPtr thread = NewThread();
            thread->HaltMode = TLmHaltMode::Suspend;
            thread->OnThreadStopped = [this](TLmThread& stopped) { parked(stopped); };
            thread->OnThreadException = [this](TLmThread& failed, const std::exception&) { ended(failed); };
            pooled_.push_back(std::move(thread));
            return pooled_.back().get();
        }
    }
    return TLmThreadMgrDefault::AcquireThread();
}

void TLmThreadMgrPool::ReturnThread(TLmThread* thread)
{
    {
        const std::lock_guard lock(lock_);
        const bool pooled = std::any_of(pooled_.begin(), pooled_.end(),
                                        [thread](const TLmThreadPtr& held) { return held.get() == thread; });
        if (pooled) {
            // A thread returning itself parks when its run ends, and reports
            // it then; one that never ran (a refused connection) is ready now.
            if (!thread->IsCurrentThread() && std::find(idle_.begin(), idle_.end(), thread) == idle_.end())
                idle_.push_back(thread);
            return;
        }
    }
    TLmThreadMgrDefault::ReturnThread(thread);
}

void TLmThreadMgrPool::parked(TLmThread& thread)
{
    const std::lock_guard lock(lock_);
    if (std::find(idle_.begin(), idle_.end(), &thread) == idle_.end())
        idle_.push_back(&thread);
}

void TLmThreadMgrPool::ended(TLmThread& thread)
{
    const std::lock_guard lock(lock_);
    std::erase(idle_, &thread);
    const auto found = std::find_if(pooled_.begin(), pooled_.end(),
                                    [&thread](const TLmThreadPtr& held) { return held.get() == &thread; });
    if (found == pooled_.end())
        return;
    // Its body frees it when it ends, as with a thread of the default manager.
    thread.SetFreeOnTerminate(true);
    (void)found->release();
    pooled_.erase(found);
}

std::size_t TLmThreadMgrPool::PooledCount() const
{
    const std::lock_guard lock(lock_);
    return pooled_.size();
}

std::size_t TLmThreadMgrPool::IdleCount() const
{
    const std::lock_guard lock(lock_);
    return idle_.size();
}

}  // namespace lumarind
