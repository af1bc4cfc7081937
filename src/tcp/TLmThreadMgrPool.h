#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "tcp/TLmThreadMgrDefault.h"
#include "tcp/TcpConstants.h"

namespace lumarind {

// Keeps up to PoolSize threads parked between connections, so that a new
// connection does not pay for starting and ending a thread. A pooled thread
// runs in Suspend mode: when its connection ends it parks and waits for the
// next one. Beyond PoolSize, and for a pooled thread that an exception ends,
// threads are made and end per connection as the default manager does.
class TLmThreadMgrPool : public TLmThreadMgrDefault {
public:
    explicit TLmThreadMgrPool(std::size_t poolSize = kThreadPoolSize) : poolSize_(poolSize) {}
    // Stops and awaits every pooled thread.
    ~TLmThreadMgrPool() override;

    TLmThread* AcquireThread() override;
    void ReturnThread(TLmThread* thread) override;

    std::size_t PooledCount() const;
    std::size_t IdleCount() const;

private:
    // From the thread's own body: parked and ready for the next connection.
    void parked(TLmThread& thread);
    // From the thread's own body: an exception ends it, so it owns itself now.
    void ended(TLmThread& thread);

    const std::size_t poolSize_;
    mutable std::mutex lock_;  // a leaf, like ManagedThreads' lock
    std::vector<TLmThreadPtr> pooled_;
    std::vector<TLmThread*> idle_;
};

}  // namespace lumarind
