#include <sched.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TcpTestUtil.h"
#include "tcp/TcpExceptions.h"
#include "tcp/TLmThread.h"
#include "tcp/TLmThreadMgrDefault.h"

namespace lumarind::test {
namespace {

using ::testing::ElementsAre;

// Records its hooks; each step runs the action the test gave for it.
class RecordingThread : public TLmThread {
public:
    explicit RecordingThread(EventLog& log) : log_(log) {}
    ~RecordingThread() override { log_.Add("destroyed"); }

    std::function<void(RecordingThread&, int step)> Step;
    bool FailPrepareRun = false;

protected:
    void PrepareExecute() override { log_.Add("PrepareExecute"); }
    void FinishExecute() override { log_.Add("FinishExecute"); }
    void PrepareRun() override
    {
        log_.Add("PrepareRun");
        if (FailPrepareRun)
            throw std::runtime_error("no start");
    }
    void FinishRun() override { log_.Add("FinishRun"); }
    void CleanUpRun() override
    {
        TLmThread::CleanUpRun();
        log_.Add("CleanUpRun");
    }
    void RunStep() override
    {
        log_.Add("RunStep");
        Step(*this, ++steps_);
    }

private:
    EventLog& log_;
    int steps_ = 0;
};

std::vector<std::string> Without(std::vector<std::string> entries, const std::string& dropped)
{
    std::erase(entries, dropped);
    return entries;
}

TEST(ThreadTest, HooksRunInOrderAroundTheSteps)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    thread->Step = [](RecordingThread& self, int step) {
        if (step == 2)
            self.RequestStop();
    };
    thread->StartThread();
    thread->WaitFor();
    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(thread->ExitExceptionClass, "");
    EXPECT_THAT(log.Entries(), ElementsAre("PrepareExecute", "PrepareRun", "RunStep", "RunStep", "FinishRun",
                                           "CleanUpRun", "FinishExecute"));
    thread.reset();
    EXPECT_EQ(log.Count("CleanUpRun"), 2u);  // again on destruction
    EXPECT_EQ(log.Count("destroyed"), 1u);
}

TEST(ThreadTest, AnExceptionInAStepEndsTheThreadAfterItsCleanUp)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    thread->Step = [](RecordingThread&, int) { throw ELmSocketError(10054, "reset"); };
    std::string reported;
    thread->OnThreadException = [&](TLmThread&, const std::exception& exception) { reported = exception.what(); };
    thread->StartThread();
    thread->WaitFor();
    EXPECT_EQ(thread->ExitExceptionClass, "ELmSocketError");
    EXPECT_EQ(thread->ExitExceptionMessage, "reset");
    EXPECT_EQ(reported, "reset");
    EXPECT_TRUE(thread->Terminated());
    EXPECT_THAT(log.Entries(), ElementsAre("PrepareExecute", "PrepareRun", "RunStep", "FinishRun", "CleanUpRun",
                                           "FinishExecute"));
}

TEST(ThreadTest, AFailedPrepareRunSkipsFinishRunButCleansUp)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    thread->FailPrepareRun = true;
    thread->OnThreadException = [](TLmThread&, const std::exception&) { throw std::logic_error("handler"); };
    thread->StartThread();
    thread->WaitFor();  // no exception escaped the body, not even the handler's
    EXPECT_EQ(thread->ExitExceptionClass, "runtime_error");
    EXPECT_THAT(log.Entries(), ElementsAre("PrepareExecute", "PrepareRun", "CleanUpRun", "FinishExecute"));
}

TEST(ThreadTest, SuspendModeParksTheThreadUntilStartedAgain)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    thread->HaltMode = TLmHaltMode::Suspend;
    thread->Step = [](RecordingThread& self, int step) {
        if (step == 1)
            self.RequestStop();  // park
        else
            self.MarkTerminated();
    };
    thread->OnThreadStopped = [&](TLmThread&) { log.Add("stopped"); };
    thread->StartThread();
    ASSERT_TRUE(log.WaitFor("stopped"));
    EXPECT_EQ(log.Count("RunStep"), 1u);
    thread->StartThread();
    thread->WaitFor();
    EXPECT_EQ(log.Count("RunStep"), 2u);
    EXPECT_EQ(log.Count("PrepareRun"), 2u);
    EXPECT_EQ(log.Count("CleanUpRun"), 2u);
}

TEST(ThreadTest, AThreadNeverStartedRunsNoBody)
{
    EventLog log;
    const int before = TLmThread::LiveCount();
    auto thread = MakeThread<RecordingThread>(log);
    EXPECT_EQ(TLmThread::LiveCount(), before + 1);
    EXPECT_TRUE(thread->Suspended());
    EXPECT_TRUE(thread->IsHalted());
    thread.reset();
    EXPECT_THAT(log.Entries(), ElementsAre("CleanUpRun", "destroyed"));
    EXPECT_EQ(TLmThread::LiveCount(), before);
}

TEST(ThreadTest, TerminateAndWaitForRefusesSelfDestroyingThreads)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    thread->SetFreeOnTerminate(true);
    try {
        thread->TerminateAndWaitFor();
        FAIL() << "no exception";
    } catch (const ELmThreadTerminateAndWaitFor& error) {
        EXPECT_STREQ(error.what(), "Cannot call TerminateAndWaitFor on FreeAndTerminate threads");
    }
    thread->SetFreeOnTerminate(false);
    thread->TerminateAndWaitFor();  // runs the body once, terminated at once
    EXPECT_THAT(log.Entries(), ElementsAre("PrepareExecute", "FinishExecute"));
}

TEST(ThreadTest, APriorityAppliesWhenTheBodyStartsAndAtOnceWhileItRuns)
{
    EventLog log;
    auto thread = MakeThread<RecordingThread>(log);
    std::vector<int> policies;  // written by the body only, read after it ended
    std::atomic<bool> changed{false};
    thread->Step = [&](RecordingThread& self, int step) {
        policies.push_back(sched_getscheduler(0));
        if (step == 1)
            log.Add("first step");
        while (step == 1 && !changed)
            std::this_thread::yield();
        if (step == 2)
            self.RequestStop();
    };
    thread->SetPriority(TLmThreadPriority::Batch);
    thread->StartThread();
    ASSERT_TRUE(log.WaitFor("first step"));
    thread->SetPriority(TLmThreadPriority::Normal);
    changed = true;
    thread->WaitFor();
    EXPECT_THAT(policies, ElementsAre(SCHED_BATCH, SCHED_OTHER));
    EXPECT_EQ(thread->Priority(), TLmThreadPriority::Normal);
}

// ---- Thread manager ----------------------------------------------------------------------------------

TEST(ThreadMgrTest, NeedsAThreadType)
{
    TLmThreadMgrDefault manager;
    try {
        manager.AcquireThread();
        FAIL() << "no exception";
    } catch (const ELmThreadClassNotSpecified& error) {
        EXPECT_STREQ(error.what(), "Thread Class Not Specified.");
    }
}

TEST(ThreadMgrTest, NewThreadsRunAtTheManagersPriority)
{
    EventLog log;
    TLmThreadMgrDefault manager;
    manager.ThreadType = [&] { return TLmThreadPtr(MakeThread<RecordingThread>(log)); };
    EXPECT_EQ(manager.NewThreadPriority, TLmThreadPriority::Normal);
    manager.NewThreadPriority = TLmThreadPriority::Batch;
    auto* thread = static_cast<RecordingThread*>(manager.AcquireThread());
    std::atomic<int> policy{-1};
    thread->Step = [&](RecordingThread& self, int) {
        policy = sched_getscheduler(0);
        self.RequestStop();
    };
    thread->StartThread();
    thread->WaitFor();
    EXPECT_EQ(policy, SCHED_BATCH);
    manager.ReturnThread(thread);
}

TEST(ThreadMgrTest, ReturnedThreadsAreDestroyedAndStrangersIgnored)
{
    EventLog log;
    TLmThreadMgrDefault manager;
    manager.ThreadType = [&] { return TLmThreadPtr(MakeThread<RecordingThread>(log)); };
    TLmThread* idle = manager.AcquireThread();
    auto* running = static_cast<RecordingThread*>(manager.AcquireThread());
    running->Step = [](RecordingThread&, int) { std::this_thread::yield(); };  // runs until stopped
    running->StartThread();
    ASSERT_TRUE(log.WaitFor("RunStep"));
    EXPECT_EQ(manager.ManagedCount(), 2u);

    auto stranger = MakeThread<RecordingThread>(log);
    manager.ReturnThread(stranger.get());
    EXPECT_EQ(manager.ManagedCount(), 2u);

    manager.ReturnThread(idle);  // never started: destroyed without a body
    EXPECT_EQ(manager.ManagedCount(), 1u);
    EXPECT_EQ(log.Count("PrepareExecute"), 1u);
    manager.ReturnThread(running);  // stopped, awaited, destroyed
    EXPECT_EQ(manager.ManagedCount(), 0u);
    EXPECT_EQ(log.Count("destroyed"), 2u);
    EXPECT_EQ(log.Count("FinishExecute"), 1u);
}

TEST(ThreadMgrTest, AThreadReturningItselfIsDestroyedByItsOwnBody)
{
    EventLog log;
    const int before = TLmThread::LiveCount();
    TLmThreadMgrDefault manager;
    manager.ThreadType = [&] { return TLmThreadPtr(MakeThread<RecordingThread>(log)); };
    auto* thread = static_cast<RecordingThread*>(manager.AcquireThread());
    thread->Step = [&](RecordingThread& self, int) { manager.ReturnThread(&self); };
    thread->StartThread();
    ASSERT_TRUE(log.WaitFor("destroyed"));
    EXPECT_TRUE(WaitUntil([&] { return TLmThread::LiveCount() == before; }));
    EXPECT_EQ(manager.ManagedCount(), 0u);
    EXPECT_EQ(Without(log.Entries(), "CleanUpRun"),
              (std::vector<std::string>{"PrepareExecute", "PrepareRun", "RunStep", "FinishRun", "FinishExecute",
                                        "destroyed"}));
}

}  // namespace
}  // namespace lumarind::test
