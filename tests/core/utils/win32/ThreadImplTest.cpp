/*
 * Exercises the Windows event and thread wrappers with real threads, and the clock over the system
 * timer. The test thread starts suspended and does one counted run for each Go signal it takes,
 * answering with Ran; the tests set Go and see from Ran whether suspending and resuming let it
 * run.
 */
#include "core/utils/win32/ThreadImpl.h"
#include "core/utils/TickCount.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace MOX;

namespace {

// Counts its runs; each run waits on Go, so a test can see when it runs.
class tTestThread : public tMOXThread
{
public:
    tTestThread() : tMOXThread(true) {}
    // Must happen here and not in the base destructor: Execute uses Go, Ran and Runs, which are
    // gone once this destructor has finished. Go is passed along to wake the thread from its
    // endless wait.
    ~tTestThread() override { TerminateAndWait(Go); }

    tMOXThreadEvent Go;
    tMOXThreadEvent Ran;
    std::atomic<int> Runs{0};

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            if (!Go.WaitFor(0)) continue;
            // Go also wakes the thread to end it, and that wake must not count as a run.
            if (GetTerminated()) break;
            // Counted before Ran is set, so a test woken by Ran reads the new number.
            ++Runs;
            Ran.Set();
        }
    }
};

// Waits on an event with no time-out and records the answer.
struct tWaiter
{
    tMOXThreadEvent* Event;
    std::atomic<bool> Returned{false};
    std::atomic<bool> Signalled{false};

    static DWORD WINAPI Run(void* arg)
    {
        auto* self = static_cast<tWaiter*>(arg);
        self->Signalled = self->Event->WaitFor(0);
        self->Returned = true;
        return 0;
    }
};

TEST(ThreadEventTest, ZeroTimeOutWaitsForSet)
{
    tMOXThreadEvent event;
    tWaiter waiter{&event};
    HANDLE thread = CreateThread(nullptr, 0, tWaiter::Run, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // 0 is no poll: after 200 ms the waiter still waits.
    EXPECT_EQ(WaitForSingleObject(thread, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(waiter.Returned);
    event.Set();
    EXPECT_EQ(WaitForSingleObject(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(waiter.Returned);
    EXPECT_TRUE(waiter.Signalled);
    CloseHandle(thread);
}

TEST(ThreadEventTest, TwoSetsSatisfyOneWait)
{
    tMOXThreadEvent event;
    // The shortest wait that ends by itself is 1 ms, since 0 would wait for ever.
    EXPECT_FALSE(event.WaitFor(1));
    event.Set();
    event.Set();
    // The event holds one signal and does not count its sets, so this wait uses up both.
    EXPECT_TRUE(event.WaitFor(1));
    EXPECT_FALSE(event.WaitFor(1));
}

TEST(ThreadEventTest, ManualResetStaysSignalled)
{
    tMOXThreadEvent event(true);
    event.Set();
    EXPECT_TRUE(event.WaitFor(1));
    EXPECT_TRUE(event.WaitFor(1));
}

TEST(ThreadTest, CreatedSuspendedRunsOnlyAfterResume)
{
    tTestThread thread;
    // The signal is kept while the thread is suspended, so the run can follow once it is resumed.
    thread.Go.Set();
    EXPECT_FALSE(thread.Ran.WaitFor(100));
    EXPECT_EQ(thread.Runs, 0);
    thread.Resume();
    EXPECT_TRUE(thread.Ran.WaitFor(10000));
    // A second Resume without a matching Suspend changes nothing.
    thread.Resume();
    thread.Go.Set();
    EXPECT_TRUE(thread.Ran.WaitFor(10000));
    EXPECT_EQ(thread.Runs, 2);
}

TEST(ThreadTest, OneResumeUndoesThreeSuspends)
{
    tTestThread thread;
    thread.Resume();
    thread.Suspend();
    thread.Suspend();
    thread.Suspend();
    thread.Go.Set();
    EXPECT_FALSE(thread.Ran.WaitFor(100));
    // Windows counts suspensions and would need three ResumeThread calls here; the class lets one
    // Resume end them all.
    thread.Resume();
    EXPECT_TRUE(thread.Ran.WaitFor(10000));
}

TEST(ThreadTest, PrioritiesMapByTheTable)
{
    tTestThread thread;
    struct tCase
    {
        tMOXThreadPriority Set;
        int Windows;
        tMOXThreadPriority Read;
    } cases[] = {
            {tMOXThreadPriority::Idle, THREAD_PRIORITY_IDLE, tMOXThreadPriority::Idle},
            {tMOXThreadPriority::Lowest, THREAD_PRIORITY_LOWEST, tMOXThreadPriority::Lowest},
            {tMOXThreadPriority::Lower, THREAD_PRIORITY_BELOW_NORMAL, tMOXThreadPriority::Lower},
            {tMOXThreadPriority::Higher, THREAD_PRIORITY_ABOVE_NORMAL, tMOXThreadPriority::Higher},
            {tMOXThreadPriority::Highest, THREAD_PRIORITY_HIGHEST, tMOXThreadPriority::Highest},
            {tMOXThreadPriority::TimeCritical, THREAD_PRIORITY_TIME_CRITICAL,
             tMOXThreadPriority::TimeCritical},
            {static_cast<tMOXThreadPriority>(7), THREAD_PRIORITY_NORMAL,
             tMOXThreadPriority::Normal},
            {static_cast<tMOXThreadPriority>(-1), THREAD_PRIORITY_NORMAL,
             tMOXThreadPriority::Normal},
    };
    // The row before 7 leaves the thread time critical, so 7 is seen to set normal priority rather
    // than to change nothing.
    for (const auto& c : cases) {
        thread.SetPriority(c.Set);
        EXPECT_EQ(GetThreadPriority(thread.GetHandle()), c.Windows);
        EXPECT_EQ(thread.GetPriority(), c.Read);
    }
    thread.Resume();
}

TEST(ThreadTest, TheClockReadsTheSystemTimerThroughTheWatch)
{
    MOXEnsureTickCountWatch();
    const zel_uint64 a = MOXGetTickCount();
    Sleep(20);
    const zel_uint64 b = MOXGetTickCount();
    // The lower bound leaves room for the coarse steps of the system timer. The difference is
    // unsigned, so a clock going back would fail the upper bound.
    EXPECT_GE(b - a, 10u);
    EXPECT_LT(b - a, 10000u);
}

} // namespace
