#pragma once

#include <functional>

#include "tcp/TLmComponent.h"
#include "tcp/TLmThread.h"

namespace lumarind {

// Hands out the threads that serve connections and takes them back. The
// server only goes through this interface, so a manager that parks and
// reuses threads can replace the default one.
class TLmThreadMgr : public TLmComponent {
public:
    // Makes a new, suspended thread of the kind to hand out; the server sets
    // it at every activation.
    std::function<TLmThreadPtr()> ThreadType;

    // The manager keeps ownership; the thread goes back through ReturnThread.
    virtual TLmThread* AcquireThread() = 0;
    // A thread returning itself (from its own body) ends and destroys itself
    // when its body ends; another thread is stopped, awaited and destroyed.
    // Threads this manager does not hold are ignored.
    virtual void ReturnThread(TLmThread* thread) = 0;
};

}  // namespace lumarind
