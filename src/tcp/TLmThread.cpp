#include "tcp/TLmThread.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "tcp/TcpExceptions.h"
#include "tcp/TLmStack.h"
#include "tcp/TcpConstants.h"
#include "tcp/TcpTexts.h"
#include "base/TextUtil.h"
#include "base/TryFinally.h"

namespace lumarind {

namespace {

thread_local TLmThread* currentThread = nullptr;

// The live count of thread objects. At exit the process waits for it to reach
// 0, so that no self-destroying peer thread still runs while the program's
// statics are torn down; the wait is defined after the count so that it runs
// while the count still exists.
std::mutex liveLock;
std::condition_variable liveEnded;
int liveCount = 0;

struct ExitWait {
    ExitWait() = default;
    ExitWait(const ExitWait&) = delete;
    ExitWait& operator=(const ExitWait&) = delete;
    ~ExitWait() { TLmThread::WaitForLiveThreads(); }
} exitWait;

}  // namespace

void TLmThreadDeleter::operator()(TLmThread* thread) const noexcept
{
    thread->Destroy();
}

TLmThread::TLmThread()
{
    const std::lock_guard lock(liveLock);
    ++liveCount;
}

TLmThread::~TLmThread()
{
    const std::lock_guard lock(liveLock);
    --liveCount;
    liveEnded.notify_all();
}

void TLmThread::Destroy() noexcept
{
    if (!IsCurrentThread()) {
        bool join = false;
        pthread_t handle{};
        {
            const std::lock_guard lock(stopLock_);
            freeOnTerminate_ = false;
            MarkTerminatedLocked();
            if (launched_ && !joined_) {
                joined_ = true;
                join = true;
                handle = handle_;
                suspended_ = false;
                resumed_.notify_all();
            }
        }
        if (join)
            pthread_join(handle, nullptr);
    }
    try {
        CleanUpRun();
    } catch (...) {
        // A destructor has nowhere to report to.
    }
    delete this;
}

// ---- Stop state --------------------------------------------------------------------------------------

bool TLmThread::IsHalted() const
{
    const std::lock_guard lock(stopLock_);
    return IsHaltedLocked();
}

bool TLmThread::Terminated() const
{
    const std::lock_guard lock(stopLock_);
    return terminated_;
}

bool TLmThread::Suspended() const
{
    const std::lock_guard lock(stopLock_);
    return suspended_;
}

bool TLmThread::FreeOnTerminate() const
{
    const std::lock_guard lock(stopLock_);
    return freeOnTerminate_;
}

void TLmThread::SetFreeOnTerminate(bool value)
{
    const std::lock_guard lock(stopLock_);
    freeOnTerminate_ = value;
}

bool TLmThread::IsCurrentThread() const
{
    return currentThread == this;
}

TLmThreadPriority TLmThread::Priority() const
{
    const std::lock_guard lock(stopLock_);
    return priority_;
}

void TLmThread::SetPriority(TLmThreadPriority priority)
{
    const std::lock_guard lock(stopLock_);
    priority_ = priority;
    if (launched_ && !joined_)
        ApplyPriorityLocked(handle_);
}

void TLmThread::ApplyPriorityLocked(pthread_t handle) const
{
    const int policy = priority_ == TLmThreadPriority::Batch ? SCHED_BATCH : SCHED_OTHER;
    const sched_param parameters{};
    // Refused only by a sandbox; the thread then keeps the policy it has.
    (void)pthread_setschedparam(handle, policy, &parameters);
}

void TLmThread::StartThread()
{
    const std::lock_guard lock(stopLock_);
    if (IsHaltedLocked()) {
        stopRequested_ = terminated_;
        ResumeLocked();
    }
}

void TLmThread::RequestStop()
{
    const std::lock_guard lock(stopLock_);
    if (!IsHaltedLocked()) {
        if (HaltMode == TLmHaltMode::Terminate)
            MarkTerminatedLocked();
        stopRequested_ = true;
    }
}

void TLmThread::MarkTerminated()
{
    const std::lock_guard lock(stopLock_);
    MarkTerminatedLocked();
}

void TLmThread::MarkTerminatedLocked()
{
    stopRequested_ = true;
    terminated_ = true;
}

void TLmThread::TerminateAndWaitFor()
{
    if (FreeOnTerminate())
        throw ELmThreadTerminateAndWaitFor();
    MarkTerminated();
    StartThread();
    WaitFor();
}

void TLmThread::WaitFor()
{
    if (IsCurrentThread())
        return;
    pthread_t handle{};
    {
        const std::lock_guard lock(stopLock_);
        if (!launched_ || joined_ || freeOnTerminate_)
            return;
        joined_ = true;
        handle = handle_;
    }
    pthread_join(handle, nullptr);
}

void TLmThread::ResumeLocked()
{
    if (launched_) {
        if (suspended_) {
            suspended_ = false;
            resumed_.notify_all();
        }
        return;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kThreadStackSize);
    const int error = pthread_create(&handle_, &attributes, &TLmThread::ThreadMain, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw ELmThreadException(Format(tcp_texts::kThreadCreationError, {std::strerror(error)}));
    launched_ = true;
    suspended_ = false;
}

void TLmThread::SuspendSelf()
{
    std::unique_lock lock(stopLock_);
    // A StartThread that came after the body saw the thread halted, and
    // before it got here, has already let it go on.
    if (!terminated_ && !stopRequested_)
        return;
    suspended_ = true;
    resumed_.wait(lock, [this] { return !suspended_; });
}

// ---- Body -------------------------------------------------------------------------------------------------

void* TLmThread::ThreadMain(void* argument)
{
    auto* thread = static_cast<TLmThread*>(argument);
    currentThread = thread;
    TLmStack::HoldBackPipeSignalOnThisThread();
    {
        const std::lock_guard lock(thread->stopLock_);
        thread->ApplyPriorityLocked(pthread_self());
    }
    thread->ThreadLoop();
    bool destroySelf = false;
    {
        const std::lock_guard lock(thread->stopLock_);
        destroySelf = thread->freeOnTerminate_;
        if (destroySelf)
            thread->joined_ = true;
    }
    if (destroySelf) {
        pthread_detach(pthread_self());
        thread->Destroy();
    }
    currentThread = nullptr;
    return nullptr;
}

void TLmThread::ThreadLoop()
{
    try {
        TryFinally(
            [this] {
                PrepareExecute();
                while (!Terminated()) {
                    if (IsHalted()) {
                        ReportStopped();
                        if (IsHalted()) {
                            if (Terminated())
                                break;
                            SuspendSelf();
                            if (Terminated())
                                break;
                        }
                    }
                    RunOnce();
                }
            },
            [this] { FinishExecute(); });
    } catch (const std::exception& exception) {
        ExitExceptionClass = ExceptionClassName(exception);
        ExitExceptionMessage = exception.what();
        try {
            ReportException(exception);
        } catch (...) {
            // The report itself failed; the thread ends all the same.
        }
        MarkTerminated();
    } catch (...) {
        ExitExceptionClass = "unknown exception";
        MarkTerminated();
    }
}

void TLmThread::RunOnce()
{
    TryFinally(
        [this] {
            PrepareRun();
            TryFinally(
                [this] {
                    while (!IsHalted()) {
                        try {
                            RunStep();
                        } catch (...) {
                            MarkTerminated();
                            throw;
                        }
                    }
                },
                [this] { FinishRun(); });
        },
        [this] { CleanUpRun(); });
}

void TLmThread::CleanUpRun()
{
    OwnedData.reset();
}

void TLmThread::ReportException(const std::exception& exception)
{
    if (OnThreadException)
        OnThreadException(*this, exception);
}

void TLmThread::ReportStopped()
{
    if (OnThreadStopped)
        OnThreadStopped(*this);
}

// ---- Live count -------------------------------------------------------------------------------------------

int TLmThread::LiveCount()
{
    const std::lock_guard lock(liveLock);
    return liveCount;
}

void TLmThread::WaitForLiveThreads()
{
    std::unique_lock lock(liveLock);
    liveEnded.wait(lock, [] { return liveCount == 0; });
}

bool TLmThread::WaitForLiveThreads(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(liveLock);
    return liveEnded.wait_for(lock, timeout, [] { return liveCount == 0; });
}

}  // namespace lumarind
