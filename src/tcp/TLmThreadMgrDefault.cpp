#include "tcp/TLmThreadMgrDefault.h"

#include <algorithm>

#include "tcp/TcpExceptions.h"

namespace lumarind {

TLmThreadMgrDefault::~TLmThreadMgrDefault()
{
    std::vector<TLmThreadPtr> remaining;
    {
        const std::lock_guard lock(managedLock_);
        remaining.swap(ManagedThreads);
    }
}

TLmThreadPtr TLmThreadMgrDefault::NewThread()
{
    if (!ThreadType)
        throw ELmThreadClassNotSpecified();
    TLmThreadPtr thread = ThreadType();
    thread->SetPriority(NewThreadPriority);
    return thread;
}

TLmThread* TLmThreadMgrDefault::AcquireThread()
{
    TLmThreadPtr thread = NewThread();
    TLmThread* handedOut = thread.get();
    const std::lock_guard lock(managedLock_);
    ManagedThreads.push_back(std::move(thread));
    return handedOut;
}

void TLmThreadMgrDefault::ReturnThread(TLmThread* thread)
{
    TLmThreadPtr returned;
    {
        const std::lock_guard lock(managedLock_);
        const auto found = std::find_if(ManagedThreads.begin(), ManagedThreads.end(),
                                        [thread](const TLmThreadPtr& held) { return held.get() == thread; });
        if (found == ManagedThreads.end())
            return;
        returned = std::move(*found);
        *found = std::move(ManagedThreads.back());
        ManagedThreads.pop_back();
    }
    if (returned->IsCurrentThread()) {
        // From now on the thread owns itself; its body frees it when it ends.
        returned->SetFreeOnTerminate(true);
        returned->MarkTerminated();
        (void)returned.release();
        return;
    }
    if (!returned->Suspended())
        returned->TerminateAndWaitFor();
    // `returned` is destroyed here.
}

std::size_t TLmThreadMgrDefault::ManagedCount() const
{
    const std::lock_guard lock(managedLock_);
    return ManagedThreads.size();
}

}  // namespace lumarind
