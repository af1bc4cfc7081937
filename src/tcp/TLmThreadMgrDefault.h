#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "tcp/TLmThreadMgr.h"

namespace lumarind {

// A fresh thread for every connection, destroyed when the connection ends.
class TLmThreadMgrDefault : public TLmThreadMgr {
public:
    // Destroys the threads still held (stopping and awaiting them).
    ~TLmThreadMgrDefault() override;

    // Given to every thread NewThread makes.
    TLmThreadPriority NewThreadPriority = TLmThreadPriority::Normal;

    // Raises ELmThreadClassNotSpecified without a ThreadType.
    TLmThreadPtr NewThread();
    TLmThread* AcquireThread() override;
    void ReturnThread(TLmThread* thread) override;

    std::size_t ManagedCount() const;

private:
    mutable std::mutex managedLock_;  // ManagedThreads' lock: a leaf
    std::vector<TLmThreadPtr> ManagedThreads;
};

}  // namespace lumarind
