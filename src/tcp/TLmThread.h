#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lumarind {

enum class TLmHaltMode { Terminate, Suspend };

// How the scheduler weighs a thread against the others of the session.
enum class TLmThreadPriority {
    Normal,
    // The same share of the processor, but a thread that wakes does not take
    // the processor from the one running; it waits for that one's turn to
    // end. Threads that serve short requests in bursts then find more work
    // queued when they run and switch far less often.
    Batch,
};

class TLmThread;

// Destroys a thread the way it must be: stop it, wait for its body, clean up,
// free it. Use TLmThreadPtr (or MakeThread) for every thread object.
struct TLmThreadDeleter {
    void operator()(TLmThread* thread) const noexcept;
};
using TLmThreadPtr = std::unique_ptr<TLmThread, TLmThreadDeleter>;

template <class T, class... Args>
std::unique_ptr<T, TLmThreadDeleter> MakeThread(Args&&... args)
{
    return std::unique_ptr<T, TLmThreadDeleter>(new T(std::forward<Args>(args)...));
}

// Worker-thread base of the layer: a body that runs RunStep over and over
// until the thread is halted, with hooks around each run and a stop state
// guarded by StopLock.
//
// A thread object is created suspended; StartThread begins its body (C++ runs
// no derived code before the derived constructor has finished, so there is no
// "created running"). No exception ever leaves the body: the one that ended it
// is kept in ExitExceptionClass/ExitExceptionMessage and reported through
// OnThreadException.
//
// A thread marked FreeOnTerminate owns itself and is destroyed by its own body
// when that ends; nothing else may destroy it or wait for it then.
class TLmThread {
public:
    using TLmThreadExceptionEvent = std::function<void(TLmThread& thread, const std::exception& exception)>;
    using TLmThreadStoppedEvent = std::function<void(TLmThread& thread)>;

    TLmThread(const TLmThread&) = delete;
    TLmThread& operator=(const TLmThread&) = delete;

    TLmHaltMode HaltMode = TLmHaltMode::Terminate;
    // Any object the thread keeps; destroyed by CleanUpRun.
    std::shared_ptr<void> OwnedData;
    // Written by the body; read them once the thread has ended.
    std::string ExitExceptionClass;
    std::string ExitExceptionMessage;
    TLmThreadExceptionEvent OnThreadException;
    TLmThreadStoppedEvent OnThreadStopped;

    // Begins (or resumes) the body when the thread is halted.
    void StartThread();
    // Ends the run after the current step (Terminate mode) or parks the
    // thread until StartThread (Suspend mode).
    void RequestStop();
    void MarkTerminated();
    // Raises ELmThreadTerminateAndWaitFor for a FreeOnTerminate thread.
    void TerminateAndWaitFor();
    // Waits until the body has ended; returns at once when it never started.
    void WaitFor();

    bool IsHalted() const;
    bool Terminated() const;
    bool Suspended() const;
    bool FreeOnTerminate() const;
    void SetFreeOnTerminate(bool value);
    // true on the thread's own body.
    bool IsCurrentThread() const;
    TLmThreadPriority Priority() const;
    // Takes effect at once on a running body, else when the body starts. A
    // priority the system refuses leaves the thread as it was.
    void SetPriority(TLmThreadPriority priority);

    // Live TLmThread objects in the process. At exit the process waits until
    // the count is 0, so no self-destroying thread outlives what it uses.
    static int LiveCount();
    static void WaitForLiveThreads();
    static bool WaitForLiveThreads(std::chrono::milliseconds timeout);

protected:
    TLmThread();
    // Destroy threads through TLmThreadPtr: the body must have ended before
    // the derived parts go.
    virtual ~TLmThread();

    virtual void PrepareExecute() {}
    virtual void FinishExecute() {}
    virtual void PrepareRun() {}
    virtual void FinishRun() {}
    virtual void CleanUpRun();
    virtual void ReportException(const std::exception& exception);
    virtual void ReportStopped();
    virtual void RunStep() = 0;

private:
    friend struct TLmThreadDeleter;

    static void* ThreadMain(void* argument);
    void ThreadLoop();
    void RunOnce();
    // The ...Locked helpers expect StopLock to be held.
    bool IsHaltedLocked() const { return terminated_ || stopRequested_ || suspended_; }
    void MarkTerminatedLocked();
    void ResumeLocked();
    void SuspendSelf();
    void ApplyPriorityLocked(pthread_t handle) const;
    void Destroy() noexcept;

    mutable std::mutex stopLock_;  // StopLock: guards the stop state below
    std::condition_variable resumed_;
    bool stopRequested_ = true;
    bool terminated_ = false;
    bool suspended_ = true;  // not yet started, or parked in Suspend mode
    bool freeOnTerminate_ = false;
    bool launched_ = false;
    bool joined_ = false;
    TLmThreadPriority priority_ = TLmThreadPriority::Normal;
    pthread_t handle_{};
};

}  // namespace lumarind
